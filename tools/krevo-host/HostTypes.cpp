#include "tools/krevo-host/HostTypes.h"

#include <algorithm>
#include <cmath>

namespace krevo::host
{
HostEvent HostEvent::noteOn (uint64_t frame, int key, double velocity, int channel)
{
    HostEvent event;
    event.frame = frame;
    event.kind = Kind::noteOn;
    event.key = key;
    event.velocity = velocity;
    event.channel = channel;
    return event;
}

HostEvent HostEvent::noteOff (uint64_t frame, int key, int channel)
{
    auto event = noteOn (frame, key, 0.0, channel);
    event.kind = Kind::noteOff;
    return event;
}

HostEvent HostEvent::noteChoke (uint64_t frame, int key, int channel)
{
    auto event = noteOn (frame, key, 0.0, channel);
    event.kind = Kind::noteChoke;
    return event;
}

HostEvent HostEvent::param (uint64_t frame, clap_id id, double value)
{
    HostEvent event;
    event.frame = frame;
    event.kind = Kind::param;
    event.paramId = id;
    event.value = value;
    return event;
}

HostEvent HostEvent::midiBytes (uint64_t frame, uint8_t status, uint8_t data1, uint8_t data2)
{
    HostEvent event;
    event.frame = frame;
    event.kind = Kind::midi;
    event.midi[0] = status;
    event.midi[1] = data1;
    event.midi[2] = data2;
    return event;
}

double TransportSettings::quartersAfter (double frames, double sampleRate) const noexcept
{
    // the area under a straight line of tempo
    return startQuarters + (bpm + 0.5 * bpmPerFrame * frames) * frames / 60.0 / sampleRate;
}

double TransportSettings::frameAt (double quarters, double sampleRate) const noexcept
{
    const auto distance = (quarters - startQuarters) * 60.0 * sampleRate; // in bpm x frames
    const auto discriminant = bpm * bpm + 2.0 * bpmPerFrame * distance;

    if (discriminant < 0.0)
        return HUGE_VAL; // the ramp stops before it gets there

    // the root of bpmPerFrame / 2 n^2 + bpm n = distance, in the form that stays exact without a ramp
    return 2.0 * distance / (bpm + std::sqrt (discriminant));
}

float RenderedAudio::peak() const noexcept
{
    return peak (0, left.size());
}

float RenderedAudio::peak (uint64_t begin, uint64_t end) const noexcept
{
    float result = 0.0f;
    end = std::min<uint64_t> (end, left.size());

    for (auto i = begin; i < end; ++i)
        result = std::max ({ result, std::abs (left[i]), std::abs (right[i]) });

    return result;
}

bool RenderedAudio::allFinite() const noexcept
{
    const auto finite = [] (float sample) { return std::isfinite (sample); };
    return std::all_of (left.begin(), left.end(), finite) && std::all_of (right.begin(), right.end(), finite);
}
} // namespace krevo::host
