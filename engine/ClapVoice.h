#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/ExpEnvelope.h"
#include "engine/LinearRamp.h"

namespace QuintelleOrvane
{
class ClapSound;

/** Plays one note of a drum track: the sound's sample read with linear interpolation at the note's ratio (plus a
    small random detune), shaped by the amplitude envelope, a velocity gain with a random humanising addition, a
    10 ms volume ramp and a constant-power pan. Setters may be called from any thread while the audio thread
    renders; the voice picks their values up at its next block or note. */
class ClapVoice final : public juce::SynthesiserVoice
{
public:
    /** A LinearRamp whose target any thread may set; the audio thread picks the target up once per block. */
    class SharedRamp
    {
    public:
        explicit SharedRamp (float initialValue) noexcept : pendingTarget (initialValue)
        {
            ramp.setCurrentAndTarget (initialValue);
        }

        /** Any thread. The ramp moves towards it from the start of the next rendered block. */
        void setTarget (float newTarget) noexcept
        {
            if (std::isfinite (newTarget))
                pendingTarget.store (newTarget, std::memory_order_relaxed);
        }
        [[nodiscard]] float getTargetValue() const noexcept { return pendingTarget.load (std::memory_order_relaxed); }

        // audio thread
        void reset (double sampleRate, double rampSeconds) noexcept
        {
            ramp.setCurrentAndTarget (getTargetValue());
            ramp.reset (sampleRate, rampSeconds);
        }
        void pickUpTarget() noexcept { ramp.setTarget (getTargetValue()); }
        void jumpToTarget() noexcept { ramp.setCurrentAndTarget (getTargetValue()); }
        float getNextValue() noexcept { return ramp.getNextValue(); }
        [[nodiscard]] const LinearRamp& getRamp() const noexcept { return ramp; }

    private:
        LinearRamp ramp;
        std::atomic<float> pendingTarget;
    };

    ClapVoice();
    ~ClapVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    /** Without allowTailOff (a choke, All Sound Off, a stolen voice) the note fades out within chokeSeconds
        whatever the one-shot and release settings; with it, one-shot notes ring on and others release. */
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** renderNextBlock in two halves, for a synthesiser that renders some voices side by side: beginBlock takes up
        what other threads set; renderBegunBlock renders and finishes the block. */
    void beginBlock() noexcept
    {
        // Most of the eighty voices are idle in most blocks: the checks for pending work stay inline here, and an
        // idle voice still picks up what a sounding one would, so its next note starts from the same state.
        if (envelopeChanged.load (std::memory_order_relaxed))
            applyPendingSettings();
        gainRamp.pickUpTarget();
        panRamp.pickUpTarget();
    }
    void renderBegunBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);

    /** What renderBegunBlock does for a voice that plays no note: takes up a pitch change for its next note. */
    void finishIdleBlock() noexcept
    {
        if (pitchChanged.load (std::memory_order_relaxed))
            applyPitchChange();
    }

    /** After beginBlock: how many samples from now this voice can render with no per-sample check but its
        envelope's (sounding, stereo output, gains settled, level falling, the read position well inside the
        sample); 0 when it cannot. */
    [[nodiscard]] int samplesFreeOfChecks (int numChannels) const noexcept;
    void setCurrentPlaybackSampleRate (double newRate) override;
    /** Frees the voice at once, without a release: when its sample has run out, and on a host reset (then only
        while no block renders). */
    void silence() noexcept;

    // Setters, any thread.
    /** x in 0..1: 0.6 x seconds below 0.5, then up to 5 s at 1. */
    void setAttack (float x) noexcept;
    void setDecay (float samples) noexcept;
    void setSustain (float level) noexcept;
    /** x in 0..1 of five seconds. */
    void setRelease (float x) noexcept;
    void setVelocityEnabled (bool enabled) noexcept { velocityEnabled.store (enabled, std::memory_order_relaxed); }
    /** 0 linear, 1 hard (cube), 2 soft (square root). */
    void setVelocityCurve (int curve) noexcept { velocityCurve.store (curve, std::memory_order_relaxed); }
    void setOneShot (bool shouldIgnoreNoteOff) noexcept { oneShot.store (shouldIgnoreNoteOff, std::memory_order_relaxed); }
    /** v in 0..1 maps to -12..+12 semitones; reaches sounding notes at the end of their next block. */
    void setPitch (float v) noexcept;
    /** v in 0..1, 0.5 is centre. */
    void setPan (float v) noexcept;

    /** Replaces the detune and humanising draws (values in [0, 1)); for tests, set before rendering. */
    void setRandomSource (std::function<float()> nextFloatInUnitRange) { randomSource = std::move (nextFloatInUnitRange); }

    // Read-outs for the owner and for tests (audio thread or while it is stopped).
    [[nodiscard]] float getNoteGain() const noexcept { return noteGain; }
    [[nodiscard]] double getPlaybackRatio() const noexcept { return playbackRatio; }
    [[nodiscard]] double getPosition() const noexcept { return position; }
    [[nodiscard]] double getPlaybackSampleRate() const noexcept { return sampleRate; }
    [[nodiscard]] float getPitchOffset() const noexcept { return pitchOffset.load (std::memory_order_relaxed); }

    /** Pan approximation: a cubic per quarter turn, within 0.012 of the sine and far cheaper. */
    static float fastSin (float x) noexcept
    {
        constexpr float twoPi = 6.283185f, pi = 3.1415927f, halfPi = 1.5707964f;

        if (x > twoPi || x < -twoPi)
            x = std::fmod (x, twoPi);
        if (x < 0.0f)
            x += twoPi;

        const auto y = x > pi ? twoPi - x : x;
        const auto t = y <= halfPi ? y : pi - y;
        const auto s = t - 0.14814815f * t * t * t;
        return x > pi ? -s : s;
    }

    static constexpr double silenceThreshold = 1.0e-6;   // envelope level below which a voice is silent
    static constexpr double chokeSeconds = 0.002; // long enough not to click, short enough to cut
    static constexpr float silentLevel = static_cast<float> (silenceThreshold);   // the float just below it

    juce::Random random;           // audio thread: detune and humanising
    ExpEnvelope envelope;          // audio thread once playing; owners set its ratios before audio starts
    SharedRamp gainRamp { 1.0f };  // track volume (gain, not dB); any thread sets its target

private:
    /** Adds the sound's next numSamples to the output; false once the sample data ran out and the note ended. */
    bool renderSound (const ClapSound& sound, juce::AudioBuffer<float>& outputBuffer, int startSample,
                      int numSamples) noexcept;
    void applyPendingSettings() noexcept;
    void applyReleaseSetting() noexcept;
    /** Takes a pending pitch change; the caller saw the flag set. */
    void applyPitchChange() noexcept;
    void updatePlaybackRatio() noexcept;

    struct Gains
    {
        float gain, left, right;
    };

    /** The track gain and the two pan gains for the next sample; moves the ramps on. */
    Gains nextGains() noexcept;

    float nextRandom() noexcept;
    /** The end of a rendered block: a pending pitch change, and freeing a voice that cannot sound again. */
    void finishBlock() noexcept;
    [[nodiscard]] bool envelopeHasFinished() const noexcept;

    // Read for every voice in every block, so they sit together right after gainRamp: an idle voice then costs
    // few cache lines per block.
    SharedRamp panRamp { 1.0f };
    std::atomic<bool> envelopeChanged { false };
    std::atomic<bool> pitchChanged { false };

    // What a sounding voice renders with. Given values although every note sets them: idle voices are rendered
    // too, and a pitch change recomputes the ratio of a voice that never played.
    const ClapSound* playingSound = nullptr;   // the sound startNote took; kept alive by the base class while active
    double playbackRatio = 1.0;
    double position = 0.0;
    float noteGain = 0.0f;
    float lastEnvelope = 1.0f;
    double stopRequested = 0.0;
    bool choked = false; // the envelope releases at the choke's rate until the next note
    Gains settledGains {};
    float settledGainTarget = std::numeric_limits<float>::quiet_NaN();   // NaN matches no target: nothing cached yet
    float settledPanTarget = std::numeric_limits<float>::quiet_NaN();

    double sampleRate = 44100.0;
    float humanizeAmount = 0.1f;
    std::int32_t noteNumber = 0;
    std::atomic<bool> velocityEnabled { false };
    std::atomic<std::int32_t> velocityCurve { 0 };
    std::atomic<bool> oneShot { false };
    std::atomic<float> pitchOffset { 0.0f };
    std::int32_t rootNote = 60;
    double sourceSampleRate = 44100.0;

    // Envelope settings from other threads, applied by the audio thread at its next block or note.
    std::atomic<float> attackSetting { 0.0f };
    std::atomic<float> decaySamples { 100.0f };
    std::atomic<float> sustainSetting { 0.0f };
    std::atomic<float> releaseSetting { 0.0f };

    std::function<float()> randomSource;

    friend class VoiceLanes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapVoice)
};
} // namespace QuintelleOrvane
