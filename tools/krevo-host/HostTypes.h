#pragma once

#include "plugin/ClapAbi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace krevo::host
{
struct ParamInfo
{
    clap_id id = CLAP_INVALID_ID;
    uint32_t flags = 0;
    std::string name, module;
    double minValue = 0.0, maxValue = 0.0, defaultValue = 0.0;
};

struct AudioPortInfo
{
    clap_id id = CLAP_INVALID_ID;
    std::string name, type;
    uint32_t flags = 0, channels = 0;
};

struct NotePortInfo
{
    clap_id id = CLAP_INVALID_ID;
    uint32_t supportedDialects = 0, preferredDialect = 0;
    std::string name;
};

/** An event the host sends at an absolute frame of a render. */
struct HostEvent
{
    enum class Kind
    {
        noteOn,
        noteOff,
        noteChoke,
        param,
        midi
    };

    uint64_t frame = 0;
    Kind kind = Kind::noteOn;
    int key = 60, channel = 0;
    double velocity = 1.0;
    clap_id paramId = CLAP_INVALID_ID;
    double value = 0.0;                       // param value
    uint8_t midi[3] {};

    [[nodiscard]] static HostEvent noteOn (uint64_t frame, int key, double velocity = 0.8, int channel = 0);
    [[nodiscard]] static HostEvent noteOff (uint64_t frame, int key, int channel = 0);
    /** A note choke; key and channel -1 choke everything (what hosts send when the user stops all sound). */
    [[nodiscard]] static HostEvent noteChoke (uint64_t frame, int key, int channel = 0);
    [[nodiscard]] static HostEvent param (uint64_t frame, clap_id id, double value);
    [[nodiscard]] static HostEvent midiBytes (uint64_t frame, uint8_t status, uint8_t data1, uint8_t data2);
};

/** What the host's transport does during a render. */
struct TransportSettings
{
    bool present = true;                      // false: process gets no transport at all
    bool playing = true;
    double bpm = 120.0;                       // at the first frame
    double bpmPerFrame = 0.0;                 // a tempo ramp (tempo_inc): the tempo changes this much every frame
    double startQuarters = 0.0;
    /** A playing transport stops at this frame and stays stopped (the default: never). The host either ends a
        block there and reports "not playing" from the next block on, or, with stopByEvent, sends a transport event
        at that frame within its block. */
    uint64_t stopFrame = UINT64_MAX;
    bool stopByEvent = false;

    /** The transport moves to `quarters` at `frame` (a relocation) and plays on from there. */
    struct Relocation
    {
        uint64_t frame = 0;
        double quarters = 0.0;
    };
    std::vector<Relocation> relocations; // in frame order
    /** A loop: whenever the playing transport reaches loopEndQuarters it goes back to loopStartQuarters (the part
        of a frame it overshot carried along). Active when the end lies after the start. */
    double loopStartQuarters = 0.0, loopEndQuarters = 0.0;
    /** At a relocation or a loop's wrap the host either ends a block there, or, with relocateByEvent, sends a
        transport event at that frame within its block. */
    bool relocateByEvent = false;

    /** Where the transport stands `frames` frames after its start, the tempo ramping. */
    [[nodiscard]] double quartersAfter (double frames, double sampleRate) const noexcept;
    /** The frame at which the transport reaches `quarters` (its start or later), the tempo ramping. */
    [[nodiscard]] double frameAt (double quarters, double sampleRate) const noexcept;
};

/** Where a render's transport stands, frame by frame: its tempo ramp, stop, relocations and loop wraps. Asked in
    frame order: a jump, once taken, starts the piece of the timeline later frames are measured in. */
class TransportTimeline
{
public:
    TransportTimeline (const TransportSettings& settings, double sampleRate);

    /** The position, time and tempo at a frame of the current piece (at or after its start). */
    [[nodiscard]] double quartersAt (uint64_t frame) const noexcept;
    [[nodiscard]] double secondsAt (uint64_t frame) const noexcept;
    [[nodiscard]] double bpmAt (uint64_t frame) const noexcept;
    [[nodiscard]] bool playingAt (uint64_t frame) const noexcept;
    /** The frame of the next relocation or loop wrap after the current piece's start (or at it, for a relocation
        not taken yet); UINT64_MAX when none comes. */
    [[nodiscard]] uint64_t nextJump() const noexcept;
    /** Takes the jump at nextJump(): the transport stands at its new position from that frame on. */
    void jump() noexcept;

private:
    [[nodiscard]] double playedBy (uint64_t frame) const noexcept;
    [[nodiscard]] uint64_t nextWrap() const noexcept;

    const TransportSettings& settings;
    double sampleRate;
    uint64_t pieceFrame = 0;
    double pieceQuarters, pieceSeconds;
    size_t nextRelocation = 0;
    bool jumped = false;
};

/** The largest block the command line renders in: Krevo's adapter hands its processor at most this many frames
    and cuts a longer block into pieces, so a larger block would not be the one the processor sees. */
inline constexpr uint32_t largestCommandLineBlock = 8192;

struct RenderSettings
{
    double sampleRate = 48000.0;
    uint32_t maxBlock = 512;
    std::vector<uint32_t> blockPattern;       // block sizes used in turn; empty: always maxBlock
    uint64_t frames = 0;
    TransportSettings transport;
    std::vector<HostEvent> events;            // any order; sent in frame order
    bool offline = true;                      // render extension: offline mode
    bool poisonOutputs = true;                // fill output buffers with NaN so unwritten samples show

    /** Called on the audio thread before block `index` and once after the last (with the block count), so a
        caller can watch what the plug-in does on that thread. The host itself allocates nothing in between. */
    std::function<void (uint64_t index)> beforeBlock, afterLastBlock;
};

/** A stereo render. */
struct RenderedAudio
{
    double sampleRate = 0.0;
    std::vector<float> left, right;

    [[nodiscard]] float peak() const noexcept;
    [[nodiscard]] float peak (uint64_t begin, uint64_t end) const noexcept;
    [[nodiscard]] bool allFinite() const noexcept;
};

/** Takes a render's audio as it comes: the next `frames` frames of each channel, in order, on the host's main
    thread. Returns false to stop the render. */
using AudioSink = std::function<bool (const float* left, const float* right, uint32_t frames)>;

/** An event the plug-in sent to the host (its own parameter changes). */
struct PluginEvent
{
    uint16_t type = 0;
    clap_id paramId = CLAP_INVALID_ID;
    double value = 0.0;
    bool fromFlush = false;                   // delivered through params.flush rather than process
};
} // namespace krevo::host
