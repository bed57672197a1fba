#include "engine/Arpeggiator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int midiChannel = 1;
constexpr int changePollMs = 40;
// The finest grid a host gives positions on: CLAP counts beats in units of 1/2^31.
constexpr double positionGridQuarters = 1.0 / 2147483648.0;
// A host's positions may be off their samples by up to a sample either way (rounding, a ramp it sums its own way),
// so it may lag the clock by up to two samples without having moved back.
constexpr double positionJitterSamples = 2.0;
} // namespace

Arpeggiator::Arpeggiator()
{
    for (auto& track : steps)
        for (auto& step : track)
            step.store (false, std::memory_order_relaxed);

    for (auto& flag : randomizeEveryCycle)
        flag.store (false, std::memory_order_relaxed);

    for (int t = 0; t < numTracks; ++t)
        notes[t].store (krevo::kitTracks[static_cast<size_t> (t)].defaultNote, std::memory_order_relaxed);

    // Without a message loop (command-line tools) nobody could receive the change message anyway.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (changePollMs);
}

Arpeggiator::~Arpeggiator()
{
    stopTimer();
}

double Arpeggiator::saneTempoBpm (double tempoBpm) noexcept
{
    if (! std::isfinite (tempoBpm) || tempoBpm <= 0.0)
        return defaultTempoBpm;

    return tempoBpm;
}

void Arpeggiator::setTiming (double tempoBpm, double stepBarFraction, double newSampleRate) noexcept
{
    const auto tempo = saneTempoBpm (tempoBpm);
    const auto fraction = std::isfinite (stepBarFraction) && stepBarFraction > 0.0
                              ? juce::jlimit (minBarFraction, maxBarFraction, stepBarFraction)
                              : barFraction;
    const auto rate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;

    if (tempo == bpm && fraction == barFraction && rate == sampleRate)
        return;

    // 240000 / bpm is one 4/4 bar in milliseconds
    const auto exactLength = rate / 1000.0 * (240000.0 / tempo * fraction);
    const auto newSamplesPerStep = std::isfinite (exactLength)
                                       ? juce::jlimit (minSamplesPerStep, maxSamplesPerStep, exactLength)
                                       : maxSamplesPerStep;

    // keep the place within the step, so a faster tempo cannot leave a backlog of steps to catch up on
    phase = phase / samplesPerStep * newSamplesPerStep;

    // A position rounded to the host's grid may fall up to half a unit short of the sample it names, so a boundary
    // that close below a sample still falls on it; a wider margin would sound steps the host has not reached.
    boundaryTolerance = rate * 60.0 / tempo * positionGridQuarters;

    samplesPerStep = newSamplesPerStep;
    bpm = tempo;
    barFraction = fraction;
    sampleRate = rate;
}

void Arpeggiator::reset() noexcept
{
    // only a request: the audio thread owns the step and the phase, and takes it at the start of its next block
    resetRequested.store (true, std::memory_order_release);
}

void Arpeggiator::takeRequests() noexcept
{
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
    {
        phase = samplesPerStep; // the first sample rendered crosses into step 0
        currentStep.store (numSteps - 1, std::memory_order_relaxed);
        stepStarted = false;
        gateState = 0;
        armed = true;
        noteOffsPending = true;
    }

    if (startRequested.exchange (false, std::memory_order_acq_rel))
        armed = true;
}

void Arpeggiator::syncToPosition (double ppqPosition) noexcept
{
    takeRequests();
    followsHost = true;

    if (! std::isfinite (ppqPosition))
        return;

    const int count = numSteps;
    const auto stepsSinceStart = 0.25 / barFraction * ppqPosition;
    const auto wholeSteps = std::floor (stepsSinceStart);
    const auto fraction = stepsSinceStart - wholeSteps;
    const auto quartersPerSample = bpm / 60.0 / sampleRate;

    // A jump back (a loop, a relocation) is measured from where the clock has got to since the last sync, not from
    // that sync's position: a loop shorter than a block comes back to the very position it started from. Short of
    // a jump, the host may lag the clock by its jitter, and by up to twice the drift of a tempo that fell since.
    const auto reached = lastPosition + samplesSinceSync * syncQuartersPerSample;
    const auto allowedLag = positionJitterSamples * quartersPerSample
                            + samplesSinceSync * std::max (0.0, syncQuartersPerSample - quartersPerSample);
    const auto jumpedBack = reached - ppqPosition > allowedLag;
    lastPosition = ppqPosition;
    samplesSinceSync = 0.0;
    syncQuartersPerSample = quartersPerSample;

    if (ppqPosition < 0.0)
    {
        // before the song start (pre-roll): wait on the last step with the phase placed so that the clock
        // crosses into step 0 exactly when the position reaches 0; the position is kept, so that reaching 0
        // does not look like a jump back
        currentStep.store (count - 1, std::memory_order_relaxed);
        stepStarted = false;
        phase = (1.0 + stepsSinceStart) * samplesPerStep;
        clockWholeStep = -1.0;
        noteOffsPending = true;   // nothing keeps sounding through a pre-roll
        return;
    }

    // the host jumped back: the step under the position starts anew
    if (jumpedBack)
        armed = true;

    const auto hostStep = static_cast<int> (std::fmod (wholeSteps, static_cast<double> (count)));

    if (! armed)
    {
        if (wholeSteps == clockWholeStep)
        {
            // in step: only the phase is realigned (and the step, should the count have changed under it)
            currentStep.store (hostStep, std::memory_order_relaxed);
            phase = fraction * samplesPerStep;
            return;
        }

        if (wholeSteps == clockWholeStep - 1.0)
        {
            // The clock crossed a boundary the host, lagging it by no more than the above, has not reached
            // yet: the step was played, so the clock waits for the host instead.
            phase = (fraction - 1.0) * samplesPerStep;
            return;
        }
    }

    currentStep.store (hostStep, std::memory_order_relaxed);
    clockWholeStep = wholeSteps;
    stepStarted = true;
    phase = fraction * samplesPerStep; // the host's own place in the step: later boundaries fall on their samples

    if (hostStep == 0)
        redraw();
}

void Arpeggiator::generateMidi (juce::MidiBuffer& midi, int numSamples, int firstSample) noexcept
{
    if (! running)
        return;

    midi.clear();
    renderNotes ([&midi] (const juce::MidiMessage& note, int position) { midi.addEvent (note, position); }, numSamples,
                 firstSample);
}

void Arpeggiator::appendMidi (krevo::ReservedMidiBuffer& midi, int numSamples, int firstSample) noexcept
{
    if (running)
        renderNotes ([&midi] (const juce::MidiMessage& note, int position) { midi.append (note, position); },
                     numSamples, firstSample);
}

template <typename AddNote>
void Arpeggiator::renderNotes (const AddNote& addNote, int numSamples, int firstSample) noexcept
{
    if (numSamples <= 0)
        return;

    takeRequests();

    const auto first = juce::jlimit (0, numSamples, firstSample);

    // a free-running block leaves no whole-step count or position a later sync could trust
    if (followsHost)
    {
        samplesSinceSync += static_cast<double> (numSamples - first);
    }
    else
    {
        clockWholeStep = std::numeric_limits<double>::quiet_NaN();
        samplesSinceSync = std::numeric_limits<double>::quiet_NaN();
    }
    followsHost = false;

    if (noteOffsPending)
    {
        releaseNotes (addNote, juce::jmin (first, numSamples - 1));
        noteOffsPending = false;
    }

    const int count = numSteps;
    const auto stepLength = samplesPerStep;
    // a boundary a rounding error past a sample still falls on that sample: host positions are not exact
    const auto boundary = stepLength - boundaryTolerance;
    auto position = phase;   // a local: kept in the object, every sample would wait on a store and a reload

    // position is the place of sample i within the current step; a step's notes go out at the first sample at
    // or after its boundary
    for (int i = first; i < numSamples; ++i)
    {
        if (position >= boundary)
        {
            // ">=" also wraps a step count lowered below the step being played
            auto next = currentStep.load (std::memory_order_relaxed) + 1;
            if (next >= count)
            {
                next = 0;
                redraw();
            }

            currentStep.store (next, std::memory_order_relaxed);
            clockWholeStep += 1.0;
            stepStarted = true;
            position -= stepLength;
        }

        if (stepStarted)
        {
            startStep (addNote, i);
        }
        else if (gateState == 1 && position >= stepLength * 0.5)
        {
            // the gate closes at the first sample at or after half the step
            gateState = 2;
            releaseNotes (addNote, i);
        }

        position += 1.0;
    }

    phase = position;
}

template <typename AddNote>
void Arpeggiator::startStep (const AddNote& addNote, int samplePosition) noexcept
{
    const auto step = juce::jlimit (0, maxSteps - 1, currentStep.load (std::memory_order_relaxed));

    for (int t = 0; t < numTracks; ++t)
    {
        if (! steps[t][step].load (std::memory_order_relaxed))
            continue;

        const auto note = juce::jlimit (0, 127, notes[t].load (std::memory_order_relaxed));

        // a note struck again before its gate closed (a host jump) gets its note-off first
        if (noteSounding[t])
            addNote (juce::MidiMessage::noteOff (midiChannel, note, static_cast<juce::uint8> (0)), samplePosition);

        addNote (juce::MidiMessage::noteOn (midiChannel, note, 1.0f), samplePosition);
        noteSounding[t] = true;
    }

    stepStarted = false;
    gateState = 1;
    armed = false;
}

void Arpeggiator::releaseSoundingNotes (juce::MidiBuffer& midi, int samplePosition) noexcept
{
    releaseNotes ([&midi] (const juce::MidiMessage& note, int position) { midi.addEvent (note, position); },
                  samplePosition);
}

template <typename AddNote>
void Arpeggiator::releaseNotes (const AddNote& addNote, int samplePosition) noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        if (! noteSounding[t])
            continue;

        const auto note = juce::jlimit (0, 127, notes[t].load (std::memory_order_relaxed));
        addNote (juce::MidiMessage::noteOff (midiChannel, note, static_cast<juce::uint8> (0)), samplePosition);
        noteSounding[t] = false;
    }
}

void Arpeggiator::redraw() noexcept
{
    random.setSeed (seedSource ? seedSource() : juce::Time::currentTimeMillis());

    bool flagged[numTracks];
    auto anyFlagged = false;
    for (int t = 0; t < numTracks; ++t)
    {
        flagged[t] = randomizeEveryCycle[t].load (std::memory_order_relaxed);
        anyFlagged = anyFlagged || flagged[t];
    }

    const int count = numSteps;
    for (int s = 0; s < count; ++s)
    {
        for (int t = 0; t < numTracks; ++t)
        {
            if (! flagged[t])
                continue;

            auto on = random.nextBool();
            if (on)
                on = random.nextBool();   // two draws: a step is on one time in four

            steps[t][s].store (on, std::memory_order_relaxed);
        }
    }

    // posting a message could lock or allocate, so the audio thread only raises a flag for the timer
    if (anyFlagged)
        changePending.store (true, std::memory_order_release);
}

void Arpeggiator::sendPendingChangeMessage()
{
    if (changePending.exchange (false, std::memory_order_acq_rel))
        sendChangeMessage();
}

void Arpeggiator::timerCallback()
{
    sendPendingChangeMessage();
}
