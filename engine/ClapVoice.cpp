#include "engine/ClapVoice.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/ClapSynth.h"

namespace QuintelleOrvane
{
namespace
{
constexpr double rampSeconds = 0.01;
constexpr float quarterTurn = 1.5707964f;

// No float lies between silentLevel and the threshold, so comparing a float level with it answers exactly as
// comparing the level widened to double with the threshold, one conversion cheaper.
static_assert (static_cast<double> (ClapVoice::silentLevel) <= ClapVoice::silenceThreshold
               && ClapVoice::silenceThreshold < static_cast<double> (ClapVoice::silentLevel) + 0x1p-43);   // 2^-43: the float step there

// pan 0..2 to 0..pi/2
float panAngle (float pan) noexcept
{
    return static_cast<float> (static_cast<double> (pan) * 0.78539816339745);
}

// Non-finite input from automation or a state blob must not reach the DSP.
float unitRangeOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : fallback;
}

// How many samples can be read from pos on, stepping by ratio, before the reader could come near the end of the
// data (interpolation reads k + 1). Two samples of margin leave the exact end tests to the careful path.
int samplesCertainlyInside (double pos, double ratio, std::int32_t length) noexcept
{
    if (! (ratio > 0.0 && pos >= 0.0))
        return 0;

    const auto room = (static_cast<double> (length) - 2.0 - pos) / ratio - 2.0;
    return room > 0.0 ? static_cast<int> (std::min (room, 1.0e6)) : 0;
}
} // namespace

ClapVoice::ClapVoice()
{
    envelope.setTargetRatioA (220.5f);
    envelope.setTargetRatioDR (0.0001f);
    setAttack (0.0f);
    setDecay (100.0f);
    setSustain (0.0f);
    setRelease (0.0f);
    applyPendingSettings();
}

bool ClapVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<ClapSound*> (sound) != nullptr;
}

void ClapVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int)
{
    auto* clapSound = dynamic_cast<ClapSound*> (sound);
    if (clapSound == nullptr)
    {
        playingSound = nullptr;
        clearCurrentNote();
        return;
    }

    applyPendingSettings();

    if (std::exchange (choked, false))
        applyReleaseSetting();

    playingSound = clapSound;
    rootNote = clapSound->rootNote.load (std::memory_order_relaxed);
    const auto soundRate = clapSound->sourceSampleRate;
    sourceSampleRate = std::isfinite (soundRate) && soundRate > 0.0 ? soundRate : sampleRate;
    noteNumber = midiNoteNumber;

    const auto v = static_cast<double> (unitRangeOr (velocity, 0.0f));
    if (velocityEnabled.load (std::memory_order_relaxed))
    {
        const auto curve = velocityCurve.load (std::memory_order_relaxed);
        const auto shaped = curve == 1 ? v * v * v : (curve == 2 ? std::sqrt (v) : v);
        noteGain = static_cast<float> (shaped * 0.8);
    }
    else
    {
        noteGain = 0.8f;
    }

    noteGain += nextRandom() * humanizeAmount * 0.19f;   // 0 .. 0.019, so repeated hits never sound machine-identical

    // An idle voice does not run its ramps, so a volume or pan change made since its last note would otherwise
    // open this one with a ramp from the old value. A voice still sounding (stolen) keeps its ramps: no click.
    if (envelope.getState() == ExpEnvelope::State::idle || envelope.getOutput() <= silentLevel)
    {
        gainRamp.jumpToTarget();
        panRamp.jumpToTarget();
    }

    envelope.trigger();
    position = 0.0;
    updatePlaybackRatio();
}

void ClapVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        envelope.setReleaseRate (static_cast<float> (chokeSeconds * sampleRate));
        envelope.release();
        choked = true;
    }
    else if (! oneShot.load (std::memory_order_relaxed))
    {
        envelope.release();
    }

    stopRequested = 1.0;
}

void ClapVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    beginBlock();
    renderBegunBlock (outputBuffer, startSample, numSamples);
}

void ClapVoice::renderBegunBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    // isVoiceActive() without its out-of-line call; this class does not override it
    if (getCurrentlyPlayingNote() < 0)
    {
        finishIdleBlock();
        return;
    }

    if (playingSound != nullptr && outputBuffer.getNumChannels() > 0)
        if (! renderSound (*playingSound, outputBuffer, startSample, numSamples))
            return;

    finishBlock();
}

void ClapVoice::finishBlock() noexcept
{
    if (pitchChanged.load (std::memory_order_relaxed))
        applyPitchChange();

    // A drum note often never gets its note-off: free the voice once its envelope cannot sound again.
    const auto stoppedAndSilent = stopRequested == 1.0 && static_cast<double> (lastEnvelope) < silenceThreshold
                                  && envelope.getState() != ExpEnvelope::State::attack;
    if (stoppedAndSilent || envelopeHasFinished())
    {
        clearCurrentNote();
        stopRequested = 0.0;
    }
}

int ClapVoice::samplesFreeOfChecks (int numChannels) const noexcept
{
    if (getCurrentlyPlayingNote() < 0 || playingSound == nullptr || numChannels != 2
        || playingSound->data.getNumChannels() == 0 || ! envelope.isFalling()
        || gainRamp.getRamp().isSmoothing() || panRamp.getRamp().isSmoothing())
        return 0;

    return samplesCertainlyInside (position, playbackRatio, playingSound->length);
}

bool ClapVoice::renderSound (const ClapSound& sound, juce::AudioBuffer<float>& outputBuffer, int startSample,
                             int numSamples) noexcept
{
    const auto length = sound.data.getNumChannels() > 0 ? sound.length : 0;
    const auto* source = length > 0 ? sound.data.getReadPointer (0) : nullptr;
    auto* left = outputBuffer.getWritePointer (0);
    auto* right = outputBuffer.getNumChannels() == 2 ? outputBuffer.getWritePointer (1) : nullptr;

    // The state lives in locals while the loop runs: the stores into the output could otherwise alias it, and
    // the compiler would reload it from memory every sample.
    auto env = envelope;
    auto pos = position;
    auto level = lastEnvelope;
    const auto ratio = playbackRatio;
    const auto gainOfNote = noteGain;
    const auto endPosition = static_cast<double> (length);

    const auto end = startSample + numSamples;
    auto playing = true;
    auto rampsMove = true;   // the gains are computed every sample only while a ramp moves
    auto gain = 0.0f, leftGain = 0.0f, rightGain = 0.0f;

    const auto readSample = [source] (double at) noexcept
    {
        const auto k = static_cast<int> (at);
        const auto f = static_cast<float> (at - k);
        return static_cast<float> (static_cast<double> (source[k]) * (1.0 - f) + static_cast<double> (source[k + 1]) * f);
    };

    auto i = startSample;
    while (i < end)
    {
        if (! rampsMove && right != nullptr && env.isFalling())
        {
            // The usual case: gains settled, the level falling and the read position certainly inside the sample
            // for a while. The same arithmetic runs without the per-sample checks that cannot fire there.
            const auto run = std::min (end - i, samplesCertainlyInside (pos, ratio, length));
            if (run > 0)
            {
                env.runFallingStage (run, [&] (float stepped) noexcept
                {
                    level = stepped;
                    const auto n = i++;
                    if (stepped <= silentLevel)
                        return;

                    const auto sample = readSample (pos);
                    const auto amp = gain * (stepped * gainOfNote);
                    left[n] += leftGain * amp * sample;
                    right[n] += rightGain * amp * sample;
                    pos += ratio;
                });
                continue;
            }
        }

        if (rampsMove)
        {
            const auto next = nextGains();
            gain = next.gain;
            leftGain = next.left;
            rightGain = next.right;
            rampsMove = gainRamp.getRamp().isSmoothing() || panRamp.getRamp().isSmoothing();
        }

        level = env.process();

        const auto n = i++;
        if (level <= silentLevel)
            continue;

        if (static_cast<int> (pos) + 1 >= length)
        {
            playing = false;
            break;
        }

        const auto sample = readSample (pos);
        const auto amp = gain * (level * gainOfNote);
        left[n] += leftGain * amp * sample;
        if (right != nullptr)
            right[n] += rightGain * amp * sample;

        pos += ratio;
        if (pos >= endPosition)
        {
            playing = false;
            break;
        }
    }

    envelope = env;
    position = pos;
    lastEnvelope = level;

    // the sample is over, so nothing can sound any more: free the voice now instead of stepping the envelope one
    // sample per block until it fades
    if (! playing)
        silence();

    return playing;
}

ClapVoice::Gains ClapVoice::nextGains() noexcept
{
    const auto settled = ! gainRamp.getRamp().isSmoothing() && ! panRamp.getRamp().isSmoothing();

    // Settled ramps give their targets every sample: the gains of the last targets seen still hold. The targets
    // are compared bit for bit, since -0 and +0 compare equal but need not give the same gains.
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    if (settled && sameBits (gainRamp.getRamp().getTargetValue(), settledGainTarget)
        && sameBits (panRamp.getRamp().getTargetValue(), settledPanTarget))
        return settledGains;

    const auto gain = gainRamp.getNextValue();
    const auto angle = panAngle (panRamp.getNextValue());
    const Gains gains { gain, fastSin (angle + quarterTurn), fastSin (angle) };

    if (settled)
    {
        settledGains = gains;
        settledGainTarget = gainRamp.getRamp().getTargetValue();
        settledPanTarget = panRamp.getRamp().getTargetValue();
    }

    return gains;
}

void ClapVoice::setCurrentPlaybackSampleRate (double newRate)
{
    const auto rate = std::isfinite (newRate) && newRate > 0.0 ? newRate : 44100.0;
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (rate);
    sampleRate = rate;
    gainRamp.reset (rate, rampSeconds);
    panRamp.reset (rate, rampSeconds);
    envelopeChanged.store (true, std::memory_order_release);   // attack and release are given in seconds
}

void ClapVoice::setAttack (float x) noexcept
{
    attackSetting.store (x, std::memory_order_relaxed);
    envelopeChanged.store (true, std::memory_order_release);
}

void ClapVoice::setDecay (float samples) noexcept
{
    decaySamples.store (samples, std::memory_order_relaxed);
    envelopeChanged.store (true, std::memory_order_release);
}

void ClapVoice::setSustain (float level) noexcept
{
    sustainSetting.store (level, std::memory_order_relaxed);
    envelopeChanged.store (true, std::memory_order_release);
}

void ClapVoice::setRelease (float x) noexcept
{
    releaseSetting.store (x, std::memory_order_relaxed);
    envelopeChanged.store (true, std::memory_order_release);
}

void ClapVoice::setPitch (float v) noexcept
{
    pitchOffset.store (24.0f * unitRangeOr (v, 0.5f) - 12.0f, std::memory_order_relaxed);
    pitchChanged.store (true, std::memory_order_release);
}

void ClapVoice::setPan (float v) noexcept
{
    panRamp.setTarget (2.0f * unitRangeOr (v, 0.5f));
}

void ClapVoice::applyPendingSettings() noexcept
{
    // a plain load first: the exchange is a locked instruction, and nearly every block has nothing pending
    if (! envelopeChanged.load (std::memory_order_relaxed) || ! envelopeChanged.exchange (false, std::memory_order_acq_rel))
        return;

    const auto x = attackSetting.load (std::memory_order_relaxed);
    const auto attackSeconds = x < 0.5f ? 0.6f * x : (x - 0.5f) * 9.4f + 0.3f;   // continuous at 0.5, 5 s at 1
    const auto rate = static_cast<float> (sampleRate);

    envelope.setSustainLevel (sustainSetting.load (std::memory_order_relaxed));
    envelope.setAttackRate (attackSeconds * rate);
    envelope.setDecayRate (decaySamples.load (std::memory_order_relaxed));

    // a choked voice keeps its short fade to the end; its next note takes the release up again
    if (! choked)
        applyReleaseSetting();
}

void ClapVoice::applyReleaseSetting() noexcept
{
    envelope.setReleaseRate (releaseSetting.load (std::memory_order_relaxed) * 5.0f * static_cast<float> (sampleRate));
}

void ClapVoice::applyPitchChange() noexcept
{
    if (pitchChanged.exchange (false, std::memory_order_acq_rel))
        updatePlaybackRatio();
}

void ClapVoice::updatePlaybackRatio() noexcept
{
    const auto detune = (nextRandom() * 2.0f - 1.0f) * 0.02f;   // up to 0.02 semitone either way
    auto pitch = static_cast<float> (noteNumber) + pitchOffset.load (std::memory_order_relaxed) + detune;

    if (pitch <= 0.0f)
        pitch = 1.0f;
    else if (pitch >= 127.0f)
        pitch = 127.0f;

    playbackRatio = std::pow (2.0, (static_cast<double> (pitch) - rootNote) / 12.0) * sourceSampleRate / sampleRate;
}

float ClapVoice::nextRandom() noexcept
{
    return randomSource ? randomSource() : random.nextFloat();
}

void ClapVoice::silence() noexcept
{
    clearCurrentNote();
    envelope.reset();
    lastEnvelope = 0.0f;
    stopRequested = 0.0;
}

bool ClapVoice::envelopeHasFinished() const noexcept
{
    const auto state = envelope.getState();
    return state == ExpEnvelope::State::idle
           || (state == ExpEnvelope::State::sustain && static_cast<double> (envelope.getOutput()) <= silenceThreshold);
}
} // namespace QuintelleOrvane
