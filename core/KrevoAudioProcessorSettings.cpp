#include "core/KrevoAudioProcessor.h"

#include <cmath>

#include "core/GlobalSettings.h"
#include "skin/SharedData.h"

// The settings object, the skin-image cache and the options the user keeps on this machine.

namespace
{

// A settings file is edited by hand now and then: a note outside MIDI's range could never sound.
int readNote (orvane::GlobalSettings& settings, const juce::String& key, int defaultNote)
{
    return juce::jlimit (0, 127, settings.getProductInt (key, defaultNote));
}

// "nan" or "inf" would survive clamping and reach the editor's scale and the skin renderer.
double readFiniteDouble (orvane::GlobalSettings& settings, const char* key, double defaultValue, double lowest,
                         double highest)
{
    const auto value = settings.getProductDouble (key, defaultValue);
    return juce::jlimit (lowest, highest, std::isfinite (value) ? value : defaultValue);
}
} // namespace

void KrevoAudioProcessor::acquireSharedData()
{
    sharedData = SharedData::getInstance();
}

void KrevoAudioProcessor::loadGlobalSettings()
{
    auto& settings = globalSettings;

    settings.loadMakerSettings (true);
    leftHandedMouse = settings.getMakerBool (orvane::GlobalSettings::leftHandedMouseKey, false);
    accelerateGui = settings.getMakerBool (orvane::GlobalSettings::accelerateGuiKey, false);

    settings.loadProductSettings (true);

    for (int track = 0; track < numTracks; ++track)
    {
        const auto& kitTrack = krevo::kitTracks[static_cast<size_t> (track)];
        setTriggerNote (track, readNote (settings, juce::String (kitTrack.stateKeyPrefix) + "Note", kitTrack.defaultNote));
    }

    startNote = readNote (settings, "StartNote", 72);
    stopNote = readNote (settings, "StopNote", 74);

    startWithKey = settings.getProductBool ("StartWithKey", false);
    detectNoteOff = settings.getProductBool ("DetectNoteOff", false);
    arpReset = settings.getProductBool ("ArpReset", true);

    setVelocityEnabled (settings.getProductBool ("Velocity", true) ? 1.0 : 0.0);
    setVelocityCurve (settings.getProductInt ("Dynamic", 0));
    setOneShot (settings.getProductBool ("OneShot", true));

    windowScale = readFiniteDouble (settings, "WindowSize", 1.0, 0.5, 2.0);
    brightness = static_cast<float> (readFiniteDouble (settings, "Brightness", 0.0, -0.5, 0.5));
    contrast = static_cast<float> (readFiniteDouble (settings, "Contrast", 0.0, -0.5, 0.5));

    // The cache keeps the request and renders it before anyone reads an image, so the first editor already
    // shows the adjusted skin while an instance that never shows one pays nothing for it.
    if ((brightness != 0.0f || contrast != 0.0f) && sharedData != nullptr)
        sharedData->updateImages (brightness, contrast, {});
}
