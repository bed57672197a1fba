#pragma once

#include <array>

// The kit's numbers and names, read by the engine, the processor, the tools and the resource generator alike.
// Plain constants only, so that anything may include this header.

namespace krevo
{
/** The decay range a track's decay parameter maps to. */
enum class DecayKind
{
    kick,
    snare,
    hiHat,
    cymbal
};

/** One drum track of the kit. */
struct TrackInfo
{
    const char* name;             // as the parameter names show it: "Hi Hat 1"
    const char* stateKeyPrefix;   // as states, presets and settings keys spell it: "HiHat1"
    int defaultNote;              // the MIDI note that triggers the track until the settings map another
    int firstSampleSlot;          // the first of the numVariants slots of the track's sample bank
    DecayKind decayKind;
};

inline constexpr int numTracks = 5;
inline constexpr int numSteps = 32;          // pattern columns per track
inline constexpr int numVariants = 15;       // samples per bank, played in turn
inline constexpr int numSampleBanks = 4;     // kick, snare, noise 1, noise 2, in slot order
inline constexpr int numSampleSlots = numSampleBanks * numVariants;

/** The tracks in order. Stored states, presets and settings use the key prefixes, and hosts saved automation
    against the parameter names made from the names. */
inline constexpr std::array<TrackInfo, numTracks> kitTracks { {
    { "Kick", "Kick", 60, 0 * numVariants, DecayKind::kick },
    { "Snare", "Snare", 62, 1 * numVariants, DecayKind::snare },
    { "Hi Hat 1", "HiHat1", 64, 2 * numVariants, DecayKind::hiHat },
    { "Hi Hat 2", "HiHat2", 65, 3 * numVariants, DecayKind::hiHat },
    { "Cymbal", "Cymbal", 67, 2 * numVariants, DecayKind::cymbal },   // plays noise 1, as Hi Hat 1 does
} };
} // namespace krevo
