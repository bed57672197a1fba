/*
 * Builds the host's events, works out where a transport stands under a straight-line tempo ramp,
 * and follows a render's transport through relocations and loop wraps. TransportSettings gives
 * position as a closed form of frames and also its inverse. TransportTimeline keeps the current
 * piece (pieceFrame, pieceQuarters, pieceSeconds), which starts at the last jump taken, and
 * measures later frames from it. Callers ask nextJump and call jump in frame order. RenderedAudio
 * reports peaks and whether every sample is finite.
 */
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
    // Built through noteOn so frame, key and channel are set the same way, with velocity 0.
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

// Tempo at frame n is bpm + bpmPerFrame·n, and its integral is bpm·n + bpmPerFrame·n²/2. Example:
// 120 bpm with no ramp for 48000 frames at 48 kHz gives 120·48000/60/48000 = 2 quarters.
double TransportSettings::quartersAfter (double frames, double sampleRate) const noexcept
{
    // the area under a straight line of tempo
    return startQuarters + (bpm + 0.5 * bpmPerFrame * frames) * frames / 60.0 / sampleRate;
}

double TransportSettings::frameAt (double quarters, double sampleRate) const noexcept
{
    // Example: 2 quarters from the start at 120 bpm and 48 kHz gives distance 5,760,000 and
    // discriminant 14400, so the result is 2·5,760,000/240 = 48000 frames.
    const auto distance = (quarters - startQuarters) * 60.0 * sampleRate; // in bpm x frames
    const auto discriminant = bpm * bpm + 2.0 * bpmPerFrame * distance;

    if (discriminant < 0.0)
        return HUGE_VAL; // the ramp stops before it gets there

    // the root of bpmPerFrame / 2 n^2 + bpm n = distance, in the form that stays exact without a ramp
    return 2.0 * distance / (bpm + std::sqrt (discriminant));
}

// pieceSeconds starts at startQuarters converted at the first frame's tempo. With jumped false,
// quartersAt reads straight from the settings.
TransportTimeline::TransportTimeline (const TransportSettings& settingsToUse, double rate)
    : settings (settingsToUse),
      sampleRate (rate),
      pieceQuarters (settingsToUse.startQuarters),
      pieceSeconds (settingsToUse.startQuarters * 60.0 / settingsToUse.bpm)
{
}

double TransportTimeline::playedBy (uint64_t frame) const noexcept
{
    // The frames the transport has moved through. A stopped transport never moves, and a playing
    // one freezes at stopFrame.
    return settings.playing ? static_cast<double> (std::min (frame, settings.stopFrame)) : 0.0;
}

double TransportTimeline::quartersAt (uint64_t frame) const noexcept
{
    // from the start each time, so a long render carries no sum of rounded steps
    if (! jumped)
        return settings.quartersAfter (playedBy (frame), sampleRate);

    // Both terms are measured from the render's start, so the ramp's tempo at those frames is
    // kept. Only the offset since the jump is added to pieceQuarters.
    return pieceQuarters + settings.quartersAfter (playedBy (frame), sampleRate)
           - settings.quartersAfter (playedBy (pieceFrame), sampleRate);
}

double TransportTimeline::secondsAt (uint64_t frame) const noexcept
{
    // Seconds advance one per sampleRate frames whatever the tempo is. The value freezes once the
    // transport stops.
    return pieceSeconds + (playedBy (frame) - playedBy (pieceFrame)) / sampleRate;
}

double TransportTimeline::bpmAt (uint64_t frame) const noexcept
{
    // The ramp runs on from the render's start across jumps, and the tempo stays where it was
    // after a stop.
    return settings.bpm + settings.bpmPerFrame * playedBy (frame);
}

bool TransportTimeline::playingAt (uint64_t frame) const noexcept
{
    return settings.playing && frame < settings.stopFrame;
}

uint64_t TransportTimeline::nextWrap() const noexcept
{
    // No wrap comes when the loop is inactive, when the transport is stopped at the piece's start,
    // or when the piece already stands at or past the loop's end (a relocation beyond it is never
    // pulled back).
    if (settings.loopEndQuarters <= settings.loopStartQuarters || ! playingAt (pieceFrame)
        || quartersAt (pieceFrame) >= settings.loopEndQuarters)
        return UINT64_MAX;

    // the first frame at or past the loop's end
    const auto from = settings.quartersAfter (playedBy (pieceFrame), sampleRate);
    // This converts the piece's remaining distance to the loop end into a quarter count along the
    // ramp from the render's start. Example: a piece from frame 0 at quarter 0 with loop end 4, at
    // 120 bpm and 48 kHz, gives 96000.
    const auto exact = settings.frameAt (from + settings.loopEndQuarters - quartersAt (pieceFrame), sampleRate);
    if (! std::isfinite (exact) || exact >= static_cast<double> (settings.stopFrame))
        return UINT64_MAX;

    // Subtracting 1e-6 keeps a rounding error just above a whole frame from putting the wrap one
    // frame late. The max moves at least one frame past pieceFrame, so jump never repeats at the
    // same frame.
    return std::max (pieceFrame + 1, static_cast<uint64_t> (std::ceil (exact - 1.0e-6)));
}

uint64_t TransportTimeline::nextJump() const noexcept
{
    // Relocations are used once each, in vector order, through nextRelocation.
    const auto relocation =
        nextRelocation < settings.relocations.size() ? settings.relocations[nextRelocation].frame : UINT64_MAX;
    return std::min (relocation, nextWrap());
}

void TransportTimeline::jump() noexcept
{
    const auto frame = nextJump();
    if (frame == UINT64_MAX)
        return;

    auto quarters = 0.0;
    // When a relocation and a wrap fall on the same frame, the relocation wins.
    if (nextRelocation < settings.relocations.size() && settings.relocations[nextRelocation].frame == frame)
        quarters = settings.relocations[nextRelocation++].quarters;
    else
        quarters = settings.loopStartQuarters + quartersAt (frame) - settings.loopEndQuarters;

    // The seconds timeline moves by the jump in quarters at that frame's tempo: jumping back 4
    // quarters at 120 bpm takes 2 seconds off. This reads the old piece, so it must come before
    // the fields below change.
    pieceSeconds = secondsAt (frame) + (quarters - quartersAt (frame)) * 60.0 / bpmAt (frame);
    pieceQuarters = quarters;
    pieceFrame = frame;
    jumped = true;
}

float RenderedAudio::peak() const noexcept
{
    return peak (0, left.size());
}

float RenderedAudio::peak (uint64_t begin, uint64_t end) const noexcept
{
    float result = 0.0f;
    // Only end is clamped, to left's size. A begin at or past end returns 0, and right is indexed
    // as if it matched left.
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
