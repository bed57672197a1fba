/*
 * Each parameter keeps two copies of its value, a clamped engine copy and the base class's stored
 * copy, and setValue writes them in that order. The kind found by name in the parameter table
 * decides what a change does. Mute and bypass set flags directly, voice kinds are pushed into
 * every voice of the track's synth, and master-chain kinds only mark the index for the processor.
 * Text conversion uses the same kind.
 */
#include "core/OrvaneParameter.h"

#include "core/ParameterText.h"
#include "engine/ClapSynth.h"
#include "engine/ClapVoice.h"

#include <cmath>
#include <limits>

// A name not in the table leaves info empty: setValue then only stores the value, and getText
// prints two decimals.
KrevoAudioProcessor::OrvaneParameter::OrvaneParameter (const juce::String& name, int indexToUse,
                                                       KrevoAudioProcessor& owner, float defaultValueToUse)
    : OrvaneParameterBase (indexToUse, name, defaultValueToUse, false, true, false),
      processor (&owner),
      index (indexToUse),
      info (krevo::findParameter (name)),
      engineValue (defaultValueToUse)
{
}

void KrevoAudioProcessor::OrvaneParameter::setValue (float newValue)
{
    // NaN would slip through jlimit, so it leaves both copies untouched; infinity is not caught
    // here and clamps to 0 or 1.
    if (std::isnan (newValue))
        return;

    const auto v = juce::jlimit (0.0f, 1.0f, newValue);
    // The engine copy keeps tiny values such as 1e-7, while the base copy stores them as 0.
    engineValue.store (v, std::memory_order_relaxed);

    if (info.has_value())
    {
        switch (info->kind)
        {
            case krevo::ParameterKind::mute:
                // Mute needs more than 0.5 while bypass takes 0.5 itself, so v = 0.5 leaves the
                // track sounding but bypasses the plugin.
                processor->trackMuted[static_cast<size_t> (info->track)].store (v > 0.5f);
                break;

            case krevo::ParameterKind::bypass:
                processor->setBypass (v >= 0.5f);
                break;

            case krevo::ParameterKind::volume:
            case krevo::ParameterKind::pan:
            case krevo::ParameterKind::pitch:
            case krevo::ParameterKind::kickDecay:
            case krevo::ParameterKind::snareDecay:
            case krevo::ParameterKind::hiHatDecay:
            case krevo::ParameterKind::cymbalDecay:
                applyVoiceEffect (v);
                break;

            case krevo::ParameterKind::filterCutoff:
            case krevo::ParameterKind::filterResonance:
            case krevo::ParameterKind::drive:
            case krevo::ParameterKind::reverb:
            case krevo::ParameterKind::compressor:
            case krevo::ParameterKind::masterGain:
                processor->markParameterChanged (index);
                break;
        }
    }

    // The base store comes last, so the effect is already applied when getValue reports the new
    // value.
    OrvaneParameterBase::setValue (v);
}

void KrevoAudioProcessor::OrvaneParameter::applyVoiceEffect (float v) noexcept
{
    // When there is no synth, only the stored values change.
    auto* synth = processor->getSynth (info->track);
    if (synth == nullptr)
        return;

    // This is computed once for all voices; non-decay kinds get 0, which the switch below ignores.
    // At 44100 Hz, a kick decay of 0.5 gives 44100 * 0.5 * 0.2 = 4410 samples.
    const auto decay = static_cast<float> (krevo::ParameterMapping::decaySamples (info->kind, v,
                                                                                   processor->sampleRate));

    for (int i = 0; i < synth->getNumVoices(); ++i)
    {
        auto* voice = dynamic_cast<QuintelleOrvane::ClapVoice*> (synth->getVoice (i));
        if (voice == nullptr)
            continue;

        switch (info->kind)
        {
            // The gain is squared, so 0.5 on the knob targets 0.25.
            case krevo::ParameterKind::volume:      voice->gainRamp.setTarget (v * v); break;
            case krevo::ParameterKind::pan:         voice->setPan (v); break;
            case krevo::ParameterKind::pitch:       voice->setPitch (v); break;
            case krevo::ParameterKind::kickDecay:
            case krevo::ParameterKind::snareDecay:
            case krevo::ParameterKind::hiHatDecay:
            case krevo::ParameterKind::cymbalDecay: voice->setDecay (decay); break;
            case krevo::ParameterKind::mute:
            case krevo::ParameterKind::filterCutoff:
            case krevo::ParameterKind::filterResonance:
            case krevo::ParameterKind::drive:
            case krevo::ParameterKind::reverb:
            case krevo::ParameterKind::compressor:
            case krevo::ParameterKind::masterGain:
            case krevo::ParameterKind::bypass:
                break;
        }
    }
}

// maximumLength is ignored.
juce::String KrevoAudioProcessor::OrvaneParameter::getText (float value, int) const
{
    if (! info.has_value())
        return juce::String (value, 2);

    return krevo::ParameterText::text (info->kind, value);
}

std::optional<float> KrevoAudioProcessor::OrvaneParameter::valueForText (const juce::String& text) const
{
    if (! info.has_value())
        return std::nullopt;

    return krevo::ParameterText::value (info->kind, text);
}

float KrevoAudioProcessor::OrvaneParameter::getValueForText (const juce::String& text) const
{
    // A NaN result makes setValue drop it, so an unreadable text leaves the value as it was.
    return valueForText (text).value_or (std::numeric_limits<float>::quiet_NaN());
}
