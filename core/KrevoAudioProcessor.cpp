#include "core/KrevoAudioProcessor.h"

#include "core/OrvaneParameter.h"
#include "core/SampleBanks.h"
#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"
#include "plugin/BlockLimit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// hosts show these; the wording is ours
const char* const outputBusName = "Output";
const char* const initialPresetName = "Init";

constexpr std::array<double, 6> straightStepFractions { 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
// Exact fractions: a length rounded to a few digits drifts off the host's grid far into a song (15 samples at bar
// 10,000). 0 marks the one rate without a triplet.
constexpr std::array<double, 6> tripletStepFractions { 0.0, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0, 1.0 / 24.0, 1.0 / 48.0 };
static_assert (straightStepFractions.size() == KrevoAudioProcessor::numRates);

// one row of 16 steps per track, written into steps 0..15 and again 16..31
constexpr std::array<const char*, KrevoAudioProcessor::numTracks> defaultPattern {
    "x.x.x.x.x.x.x.x.", "....x.......x...", "x.......x..x....", "................", "x..x..x...x.x..." };

// internal buffers never grow beyond the adapter's largest block; longer blocks are rendered in pieces
constexpr auto maxInternalBlock = static_cast<int> (krevo::clap::maximumBlockSamples);

// The clock's notes of the largest block: per step at most a retrigger note-off, a note-on and a gate note-off for
// each track, and per stretch it runs in (from a start key) as many again for the note-offs of a rewind and a step
// started at once; a buffer keeps an event in at most 16 bytes. Past that many stretches in one block (hundreds of
// keys within a block's few milliseconds) the notes that do not fit are left out: the memory is not grown on the
// audio thread.
constexpr auto maxClockSteps = maxInternalBlock / static_cast<int> (Arpeggiator::minSamplesPerStep) + 2;
constexpr int roomyClockRuns = 256;
constexpr auto clockNotesBytes = (maxClockSteps + roomyClockRuns) * 3 * KrevoAudioProcessor::numTracks * 16;

// The host's events that play beside the clock's notes in one block; any past this many bytes in a block in which
// the clock runs are left out (the clock's notes keep their room).
constexpr int hostEventsBesideClockBytes = 64 * 1024;

// A piece of a block rendered on its own holds at most what the adapter hands over with one call, or the clock's
// notes with the host's beside them.
constexpr auto chunkMidiBytes = std::max (static_cast<int> (krevo::clap::maximumChunkMidiBytes),
                                          clockNotesBytes + hostEventsBesideClockBytes);

KrevoAudioProcessor::UiFactories uiFactories;   // written once at start-up by the UI libraries

std::array<int, KrevoAudioProcessor::numTracks> kitDefaultNotes() noexcept
{
    std::array<int, KrevoAudioProcessor::numTracks> notes {};

    for (size_t t = 0; t < notes.size(); ++t)
        notes[t] = krevo::kitTracks[t].defaultNote;

    return notes;
}

/** Calls fn (voice, track) for every drum voice of every track. */
template <typename Synths, typename Fn>
void forEachVoice (Synths& synths, Fn&& fn)
{
    for (int track = 0; track < KrevoAudioProcessor::numTracks; ++track)
        if (auto* synth = synths[static_cast<size_t> (track)].get())
            for (int i = 0; i < synth->getNumVoices(); ++i)
                if (auto* voice = dynamic_cast<QuintelleOrvane::ClapVoice*> (synth->getVoice (i)))
                    fn (*voice, track);
}
} // namespace

//======================================================================================================================
KrevoAudioProcessor::KrevoAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput (outputBusName, juce::AudioChannelSet::stereo(), true)),
      triggerNotes (kitDefaultNotes())
{
    masterGainRamp.setCurrentAndTarget (0.01f);
    reverbLevelRamp.setCurrentAndTarget (0.01f);
    acquireSharedData();
    createNotificationService();

    presetName = initialPresetName;
    setBypass (false);

    if (uiFactories.createLookAndFeel != nullptr)
        lookAndFeel = uiFactories.createLookAndFeel();

    createSynths();
    loadSamples();

    setVelocityEnabled (0.0);
    setVelocityCurve (0);
    setOneShot (true);
    filterEnabled = true;

    for (int track = 0; track < numTracks; ++track)
        setTriggerNote (track, krevo::kitTracks[static_cast<size_t> (track)].defaultNote);

    startNote = 72;
    stopNote = 74;
    startWithKey = false;
    detectNoteOff = false;
    arpReset = true;

    loadGlobalSettings();

    for (auto& muted : trackMuted)
        muted = false;

    sequencerSteps = numSteps;
    currentRate = 3;
    barFraction = 0.125;
    stepperTriplet = false;
    sequencerPower = true;
    sequencerRunning = false;
    freeRunning = false;
    startedByKey = false;
    patternChanged = false;

    arpeggiator.addChangeListener (this);

    for (int track = 0; track < numTracks; ++track)
        for (int step = 0; step < numSteps; ++step)
            arpeggiator.steps[track][step] = defaultPattern[static_cast<size_t> (track)][step % 16] == 'x';

    setUpEffects();
    resizeInternalBuffers (blockSize);
    createParameters();
    loadInitPreset();
    applyParameterChanges();
    startNotificationService();
}

KrevoAudioProcessor::~KrevoAudioProcessor()
{
    arpeggiator.removeChangeListener (this);
}

void KrevoAudioProcessor::setUpEffects()
{
    // every set gets the construction settings; only the first is in the signal path, and it gets its delay
    // memory when the host first prepares the instance (a scanner that never activates it pays nothing)
    for (auto& reverb : plateReverbs)
    {
        reverb.sampleRate = static_cast<float> (sampleRate);
        reverb.coefficientInterval = static_cast<int> (static_cast<float> (sampleRate) / 1000.0f);
        reverb.prepare();
        reverb.setParameter (0, 0.1f);
        reverb.setParameter (1, 0.4f);
        reverb.setParameter (2, 0.8f);
        reverb.setParameter (3, 0.4f);
        reverb.setParameter (4, 0.01f);
        reverb.setParameter (5, 0.5f);
        reverb.setParameter (6, 1.0f);
        reverb.setParameter (7, 0.35f);
        reverb.setParameter (8, 0.75f);
        reverb.prepare();
    }

    for (auto& compressor : compressors)
    {
        compressor.setRatio (0.1);
        compressor.setAttack (0.1);
        compressor.setRelease (0.1);
    }
}

void KrevoAudioProcessor::createParameters()
{
    const auto& list = krevo::parameterList();

    for (int index = 0; index < krevo::numParameters; ++index)
    {
        const auto& info = list[static_cast<size_t> (index)];
        auto parameter = std::make_unique<OrvaneParameter> (info.name, index, *this, info.defaultValue);
        parameters[static_cast<size_t> (index)] = parameter.get();
        addParameter (parameter.release());
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KrevoAudioProcessor();
}

//======================================================================================================================
bool KrevoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto inputs = layouts.inputBuses.isEmpty() ? 0 : layouts.inputBuses.getReference (0).size();
    const auto outputs = layouts.outputBuses.isEmpty() ? 0 : layouts.outputBuses.getReference (0).size();

    return inputs == 0 && (outputs == 1 || outputs == 2);
}

bool KrevoAudioProcessor::hasEditor() const { return true; }

juce::int32 KrevoAudioProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet&,
                                                                 const juce::AudioChannelSet& mainOutputLayout,
                                                                 bool idForAudioSuite) const
{
    const auto base = idForAudioSuite ? 1786339681 : 1784897889;   // 'jyaa' and 'jcaa'

    if (mainOutputLayout == juce::AudioChannelSet::stereo())
        return base;

    return base + (mainOutputLayout == juce::AudioChannelSet::mono() ? 1 : 2);
}

juce::AudioProcessorEditor* KrevoAudioProcessor::createEditor()
{
    if (uiFactories.createEditor != nullptr)
        return uiFactories.createEditor (*this);

    return new juce::GenericAudioProcessorEditor (*this);
}

void KrevoAudioProcessor::setUiFactories (const UiFactories& factories) noexcept
{
    uiFactories = factories;
}

KrevoAudioProcessor::UiFactories KrevoAudioProcessor::getUiFactories() noexcept
{
    return uiFactories;
}

void KrevoAudioProcessor::createNotificationService()
{
    if (uiFactories.createNotifications != nullptr)
        notifications = uiFactories.createNotifications (*this);
}

void KrevoAudioProcessor::startNotificationService()
{
    if (uiFactories.refreshNotifications != nullptr)
        uiFactories.refreshNotifications (*this);
}

void KrevoAudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &arpeggiator)
        return;

    // "Randomize at every cycle" re-drew the pattern. Switching it on was the musician's edit and marked the
    // project then; each re-draw is the instrument playing, so the editor shows it and the host hears nothing.
    patternChanged = true;
    sendChangeMessage();
}

void KrevoAudioProcessor::reportStateEdit()
{
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

//======================================================================================================================
// Drum kit

void KrevoAudioProcessor::createSynths()
{
    for (auto& synth : synths)
    {
        synth = std::make_unique<QuintelleOrvane::ClapSynth>();

        for (int i = 0; i < voicesPerSynth; ++i)
        {
            auto* voice = new QuintelleOrvane::ClapVoice();
            synth->addVoice (voice);
            voice->gainRamp.setTarget (1.0f);
            voice->envelope.setTargetRatioDR (0.05f);
        }
    }

    for (auto& synth : synths)
        synth->setCurrentPlaybackSampleRate (sampleRate);
}

void KrevoAudioProcessor::loadSamples()
{
    suspendProcessing (true);

    for (int slot = 0; slot < krevo::numSampleSlots; ++slot)
    {
        auto* stream = new juce::MemoryInputStream (krevo::SampleBanks::resourceData (slot),
                                                    static_cast<size_t> (krevo::SampleBanks::resourceSize (slot)),
                                                    false);
        sampleReaders[static_cast<size_t> (slot)].reset (wavFormat.createReaderFor (stream, true));
    }

    buildSounds();
}

void KrevoAudioProcessor::buildSounds()
{
    // decoding is the slow part: it happens (once per process) before processing is suspended
    sampleBanks = krevo::SampleBanks::get();

    const juce::ScopedLock lock (getCallbackLock());
    suspendProcessing (true);

    for (auto& synth : synths)
        if (synth != nullptr)
            synth->clearSounds();

    const auto allSynthsExist = std::all_of (synths.begin(), synths.end(), [] (const auto& s) { return s != nullptr; });

    if (allSynthsExist)
    {
        for (int variant = 0; variant < krevo::numVariants; ++variant)
        {
            for (int track = 0; track < numTracks; ++track)
            {
                const auto t = static_cast<size_t> (track);
                const auto& kitTrack = krevo::kitTracks[t];
                const auto name = juce::String (kitTrack.stateKeyPrefix) + juce::String (variant);
                // built on the track's present note, so a rebuild keeps the note mapping
                synths[t]->addSound (sampleBanks->createSound (name, kitTrack.firstSampleSlot + variant, triggerNotes[t]));
            }
        }
    }

    suspendProcessing (false);
}

void KrevoAudioProcessor::setVelocityEnabled (double value)
{
    velocityEnabled = value != 0.0;

    forEachVoice (synths, [this] (auto& voice, int) { voice.setVelocityEnabled (velocityEnabled); });
}

void KrevoAudioProcessor::setVelocityCurve (int curve)
{
    velocityCurve = curve;

    forEachVoice (synths, [this] (auto& voice, int) { voice.setVelocityCurve (velocityCurve); });
}

void KrevoAudioProcessor::setOneShot (bool on)
{
    oneShot = on;

    forEachVoice (synths, [this] (auto& voice, int) { voice.setOneShot (oneShot); });
}

void KrevoAudioProcessor::setTriggerNote (int track, int note)
{
    if (track < 0 || track >= numTracks)
        return;

    // a note outside MIDI's range could never sound and would make the clock write invalid messages
    const auto n = juce::jlimit (0, 127, note);
    const auto t = static_cast<size_t> (track);
    triggerNotes[t] = n;

    if (auto* synth = synths[t].get())
        for (int i = 0; i < synth->getNumSounds(); ++i)
            if (auto* sound = dynamic_cast<QuintelleOrvane::ClapSound*> (synth->getSound (i).get()))
                sound->rootNote = n;

    arpeggiator.notes[track] = n;
}

QuintelleOrvane::ClapSynth* KrevoAudioProcessor::getSynth (int track) const noexcept
{
    return track >= 0 && track < numTracks ? synths[static_cast<size_t> (track)].get() : nullptr;
}

//======================================================================================================================
// Parameters

void KrevoAudioProcessor::markParameterChanged (int index) noexcept
{
    if (index >= 0 && index < krevo::numParameters)
        pendingParameterChanges.fetch_or (1u << static_cast<unsigned> (index), std::memory_order_release);
}

float KrevoAudioProcessor::getParameterValue (int index) const noexcept
{
    if (index < 0 || index >= krevo::numParameters || parameters[static_cast<size_t> (index)] == nullptr)
        return 0.0f;

    return parameters[static_cast<size_t> (index)]->getValue();
}

void KrevoAudioProcessor::applyParameterChanges() noexcept
{
    auto pending = pendingParameterChanges.exchange (0, std::memory_order_acquire);

    for (int index = 0; pending != 0; ++index, pending >>= 1)
        if ((pending & 1u) != 0)
            applyParameterEffect (index);
}

void KrevoAudioProcessor::applyParameterEffect (int index) noexcept
{
    const auto* parameter = parameters[static_cast<size_t> (index)];
    if (parameter == nullptr)
        return;

    const auto v = parameter->getEngineValue();
    namespace Map = krevo::ParameterMapping;

    switch (index)
    {
        case krevo::ParameterIndex::filterCutoff:    masterFilters[0].setCutoff (Map::filterCutoffHz (v)); break;
        case krevo::ParameterIndex::filterResonance: masterFilters[0].setResonance (Map::filterResonance (v)); break;
        case krevo::ParameterIndex::drive:           driveStages[0].setDrive (v * v); break;
        case krevo::ParameterIndex::reverb:          reverbLevelRamp.setTarget (v * v); break;

        case krevo::ParameterIndex::compressor:
        {
            const auto stored = parameter->getValue();
            compressors[0].setThresh (Map::compressorThresholdDb (stored));
            compressors[0].makeupGain = Map::compressorMakeupGain (stored);
            break;
        }

        case krevo::ParameterIndex::masterGain:
            masterGainRamp.setTarget (static_cast<float> (Map::masterGain (v)));
            break;

        default:
            break;
    }
}

std::optional<double> KrevoAudioProcessor::stepFractionFor (int rate, bool triplet) noexcept
{
    if (triplet && rate >= 1 && rate <= 5)
        return tripletStepFractions[static_cast<size_t> (rate)];

    if (! triplet && rate >= 0 && rate <= 5)
        return straightStepFractions[static_cast<size_t> (rate)];

    return std::nullopt;
}

//======================================================================================================================
// Audio

void KrevoAudioProcessor::resizeInternalBuffers (int numSamples)
{
    const auto size = juce::jlimit (1, maxInternalBlock, numSamples);
    renderBuffer.setSize (2, size, false, false, true);
    effectBuffer.setSize (2, size, false, false, true);
    chunkMidi.reserve (chunkMidiBytes);
    clockNotes.reserve (clockNotesBytes);
    voiceNotes.reserve (clockNotesBytes + hostEventsBesideClockBytes);
}

void KrevoAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    blockSize = maximumBlockSize >= 1 ? maximumBlockSize : 256;
    resizeInternalBuffers (blockSize);

    for (auto& synth : synths)
        if (synth != nullptr)
            synth->setCurrentPlaybackSampleRate (sampleRate);

    masterGainRamp.reset (sampleRate, 0.01);
    driveStages[0].prepare (sampleRate);
    plateReverbs[0].allocateDelayMemory();
    plateReverbs[0].sampleRate = static_cast<float> (sampleRate);
    plateReverbs[0].coefficientInterval = static_cast<int> (static_cast<float> (sampleRate) / 1000.0f);
    plateReverbs[0].prepare();   // a second prepare would change nothing
    reverbLevelRamp.reset (sampleRate, 0.01);
    compressors[0].setSampleRate (sampleRate);
    masterFilters[0].setSampleRate (sampleRate);

    // the effects that depend on the rate are re-applied from the present values
    const auto& list = krevo::parameterList();
    for (size_t index = 0; index < list.size(); ++index)
        if (auto* parameter = parameters[index]; parameter != nullptr && krevo::dependsOnSampleRate (list[index].kind))
            parameter->setValue (parameter->getEngineValue());

    applyParameterChanges();

    forEachVoice (synths, [] (auto& voice, int track) { voice.setAttack (track < 2 ? 0.001f : 0.002f); });

    if (const auto fraction = stepFractionFor (currentRate, stepperTriplet))
        barFraction = *fraction;

    arpeggiator.setTiming (bpm, barFraction, sampleRate);

    // an activated instance starts its first run on step 0 even when stops keep the place
    arpeggiator.reset();
}

// A host that deactivates and later re-activates expects silence, not the tails of the last session.
void KrevoAudioProcessor::releaseResources() { reset(); }

void KrevoAudioProcessor::reset()
{
    forEachVoice (synths, [] (auto& voice, int) { voice.silence(); });

    masterFilters[0].reset();
    compressors[0].reset();
    driveStages[0].reset();
    plateReverbs[0].reset();
}

void KrevoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    applyParameterChanges();
    buffer.clear();
    const auto n = buffer.getNumSamples();

    auto tempo = Arpeggiator::defaultTempoBpm;
    auto hostPlaying = false;
    auto ppq = 0.0;

    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            // only a tempo the clock cannot use is replaced: the host's positions move at the tempo it reports
            if (const auto hostTempo = position->getBpm(); hostTempo.hasValue())
                tempo = Arpeggiator::saneTempoBpm (*hostTempo);

            hostPlaying = position->getIsPlaying();

            if (const auto hostPpq = position->getPpqPosition(); hostPpq.hasValue() && std::isfinite (*hostPpq))
                ppq = *hostPpq;
        }
    }

    bpm = tempo;

    // raw bytes, so a system-exclusive message in the block cannot make this allocate
    for (const auto metadata : midi)
        if (metadata.numBytes == 3 && (metadata.data[0] & 0xf0) == 0xb0 && metadata.data[1] == 120)
        {
            chokeNotes (-1, -1);
            break;
        }

    if (const auto fraction = stepFractionFor (currentRate, stepperTriplet))
        barFraction = *fraction;

    const auto& notes = updateSequencer (midi, hostPlaying, ppq, n);

    if (! isBypassed())
    {
        if (buffer.getNumChannels() == 2)
            renderVoicesAndEffects (buffer, notes, n);
        else if (buffer.getNumChannels() == 1)
            renderMono (buffer, notes, n);
    }

    midi.clear();
}

void KrevoAudioProcessor::chokeNotes (int, int key) noexcept
{
    for (auto& synth : synths)
        if (synth != nullptr)
            synth->chokeNotes (key);
}

bool KrevoAudioProcessor::startOrStopRun (bool run)
{
    // The audio thread reads sequencerRunning first and the rest after it, so storing it last hands over one
    // consistent start: whoever sees the run also sees its power, its free running and its rewind.
    const auto poweredOn = run && ! sequencerPower.exchange (true);
    freeRunning = true;
    startedByKey = false;
    if (arpReset.load())
        arpeggiator.reset();
    sequencerRunning.store (run, std::memory_order_release);
    return poweredOn;
}

const juce::MidiBuffer& KrevoAudioProcessor::updateSequencer (const juce::MidiBuffer& midi, bool hostPlaying,
                                                              double ppq, int numSamples) noexcept
{
    clockNotes.clear();
    voiceNotes.clear();

    // Decided on what was read here and written back only where it changed, so that a Run click made while the
    // block renders is never overwritten by an older value (it is taken in the next block).
    const auto runningBefore = sequencerRunning.load (std::memory_order_acquire);
    const auto power = sequencerPower.load();
    const auto freeBefore = freeRunning.load();
    const auto byKeyBefore = startedByKey.load();
    const auto keyMode = startWithKey.load();
    auto running = runningBefore && power;
    auto free = freeBefore;
    auto byKey = byKeyBefore;

    // The host's stop ends its own run at the first sample it reports stopped, which is this block's first: a
    // host that stops within a block either ends the block there or sends its transport event at that sample.
    // A free run (the Run button, a start key while stopped) is not the transport's to end.
    if (running && ! hostPlaying && ! free && (! keyMode || byKey))
        running = false;

    // One pass over the block's events in time order. Each stretch the clock runs in (from the block start or a
    // start key to a stop key or the block end) is rendered as soon as it ends, and the host's events are kept for
    // the voices or left out as the pass goes by them: left out where the clock plays, kept elsewhere. So any
    // number of keys acts, each at its sample, at a cost in proportion to the events and notes.
    const auto quartersPerSample = bpm.load() / 60.0 / sampleRate;
    const auto sampleOf = [numSamples] (const juce::MidiMessageMetadata& event)
    { return juce::jlimit (0, numSamples, event.samplePosition); };
    auto clockRan = false;
    auto runStart = running ? 0 : -1;
    auto nextHostEvent = midi.cbegin();
    auto hostBytesKept = 0;

    const auto passHostEventsBefore = [&] (int sample, bool keep)
    {
        for (; nextHostEvent != midi.cend(); ++nextHostEvent)
        {
            const auto event = *nextHostEvent;
            if (sampleOf (event) >= sample)
                break;

            // 6 bytes of time and length go with each event
            if (keep && hostBytesKept + event.numBytes + 6 <= hostEventsBesideClockBytes && voiceNotes.append (event))
                hostBytesKept += event.numBytes + 6;
        }
    };

    const auto playRun = [&] (int endSample)
    {
        if (runStart >= 0 && endSample > runStart)
        {
            clockRan = true;
            passHostEventsBefore (runStart, true);
            passHostEventsBefore (endSample, false);

            arpeggiator.running = true;
            arpeggiator.setTiming (bpm, barFraction, sampleRate);

            // a synced run counts from the host's position at its own first sample; the clock stands still
            // before a run's first sample and after its end, so where it goes on is the same at every block size
            if (! free)
                arpeggiator.syncToPosition (ppq + static_cast<double> (runStart) * quartersPerSample);

            const auto runNotesFrom = clockNotes.data.size();
            arpeggiator.appendMidi (clockNotes, endSample, runStart);

            for (auto note = juce::MidiBufferIterator (clockNotes.data.begin() + runNotesFrom);
                 note != clockNotes.cend(); ++note)
                voiceNotes.append (*note);
        }

        runStart = -1;
    };

    if (power && keyMode)
    {
        const auto start = startNote.load();
        const auto stop = stopNote.load();
        const auto releaseStops = detectNoteOff.load();

        // raw bytes, so a system-exclusive message in the block cannot make this allocate
        for (const auto metadata : midi)
        {
            if (metadata.numBytes < 3)
                continue;

            const auto type = metadata.data[0] & 0xf0;
            const auto note = static_cast<int> (metadata.data[1]);
            const auto velocity = metadata.data[2];
            const auto isNoteOn = type == 0x90 && velocity > 0;
            const auto isNoteOff = type == 0x80 || (type == 0x90 && velocity == 0);
            const auto sample = sampleOf (metadata);

            if (isNoteOn && note == start)
            {
                if (! running)
                    runStart = sample;

                running = true;
                free = ! hostPlaying;
                byKey = true;
            }

            // a stop acts at its own sample: the block's notes before it still play, and a rewind happens there,
            // so that a start later in the block begins anew as it would in a block of its own
            if ((isNoteOn && note == stop) || (isNoteOff && note == start && releaseStops))
            {
                playRun (sample);
                running = false;
                byKey = false;

                if (! hostPlaying)
                    stopSequencer();
            }
        }
    }
    else if (power && hostPlaying)
    {
        if (! running)
            runStart = 0;

        running = true;
        free = false;
        byKey = false;
    }

    if (running)
        playRun (numSamples);

    if (clockRan)
        passHostEventsBefore (std::numeric_limits<int>::max(), true);

    if (free != freeBefore)
        freeRunning = free;
    if (byKey != byKeyBefore)
        startedByKey = byKey;
    if (running != runningBefore)
    {
        auto expected = runningBefore;
        sequencerRunning.compare_exchange_strong (expected, running);
    }

    if (! hostPlaying && ! running)
        stopSequencer();

    // while the clock runs in a block, its notes take the place of the host's in its stretches
    return clockRan ? voiceNotes : midi;
}

void KrevoAudioProcessor::stopSequencer() noexcept
{
    if (arpReset)
        arpeggiator.reset();

    arpeggiator.running = false;
}

void KrevoAudioProcessor::renderMono (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi,
                                      int numSamples) noexcept
{
    const auto capacity = renderBuffer.getNumSamples();
    auto next = midi.cbegin();

    // a host that passes more than it announced gets its block rendered in pieces that fit renderBuffer; the
    // events are in time order, so each piece takes the next ones (what does not fit the reserve is left out)
    for (int offset = 0; offset < numSamples && capacity > 0; offset += capacity)
    {
        const auto length = std::min (capacity, numSamples - offset);
        const auto* chunk = &midi;

        if (length < numSamples)
        {
            chunkMidi.clear();
            for (; next != midi.cend() && (*next).samplePosition < offset + length; ++next)
                if (const auto metadata = *next; metadata.samplePosition >= offset)
                    chunkMidi.append (metadata.data, metadata.numBytes, metadata.samplePosition - offset);

            chunk = &chunkMidi;
        }

        renderBuffer.clear();
        renderVoicesAndEffects (renderBuffer, *chunk, length);

        juce::AudioBuffer<float> destination (output.getArrayOfWritePointers(), 1, offset, length);
        bufferOps.copyLeftChannel (destination, renderBuffer, length);
    }
}

void KrevoAudioProcessor::renderVoicesAndEffects (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                                  int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    if (numSamples <= 0 || buffer.getNumChannels() < 2)
        return;

    for (int track = 0; track < numTracks; ++track)
    {
        auto* synth = synths[static_cast<size_t> (track)].get();
        if (synth != nullptr && ! trackMuted[static_cast<size_t> (track)].load (std::memory_order_relaxed))
            synth->renderNextBlock (buffer, midi, 0, numSamples);
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // a settled ramp gives its target every sample; as a constant the loop runs four samples at a time
    if (! masterGainRamp.isSmoothing())
    {
        const auto g = masterGainRamp.getTargetValue();
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= g;
            right[i] *= g;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = masterGainRamp.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
    }

    if (filterEnabled.load (std::memory_order_relaxed))
        masterFilters[0].processStereo (left, right, numSamples);

    driveStages[0].process (buffer, numSamples);

    if (getParameterValue (krevo::ParameterIndex::compressor) > 0.0f)
        compressors[0].process (buffer, numSamples);

    if (getParameterValue (krevo::ParameterIndex::reverb) > 0.0f)
    {
        // the send works through effectBuffer; a longer block goes through it in pieces
        const auto capacity = effectBuffer.getNumSamples();

        for (int offset = 0; offset < numSamples && capacity > 0; offset += capacity)
        {
            const auto length = std::min (capacity, numSamples - offset);
            effectBuffer.copyFrom (0, 0, buffer, 0, offset, length);
            effectBuffer.copyFrom (1, 0, buffer, 1, offset, length);

            auto* wetLeft = effectBuffer.getWritePointer (0);
            auto* wetRight = effectBuffer.getWritePointer (1);
            plateReverbs[0].process (effectBuffer, length);

            if (! reverbLevelRamp.isSmoothing())
            {
                const auto s = reverbLevelRamp.getTargetValue();
                for (int i = 0; i < length; ++i)
                {
                    left[offset + i] += wetLeft[i] * s;
                    right[offset + i] += wetRight[i] * s;
                }
            }
            else
            {
                for (int i = 0; i < length; ++i)
                {
                    const auto s = reverbLevelRamp.getNextValue();
                    left[offset + i] += wetLeft[i] * s;
                    right[offset + i] += wetRight[i] * s;
                }
            }
        }
    }
}
