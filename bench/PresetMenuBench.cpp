// Building the preset menu from a large presets folder: 2,000 presets in 100 folders (10 top folders with 9
// sub-folders each, 20 presets per folder), every top folder holding a link back to the presets folder (a loop).
// Each iteration is one full rebuild, the work every selection and every Next or Previous step does:
//     krevo_bench --benchmark_filter=BM_PresetMenu
#include "widgets/ComboboxSubmenu.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** Points KREVO_SHARED_DOCUMENTS at a fresh folder holding the large preset tree, for the benchmark's lifetime. */
struct LargePresetTree
{
    LargePresetTree()
    {
        if (const auto* value = std::getenv ("KREVO_SHARED_DOCUMENTS"))
            previous = value;

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("krevo-preset-bench", "");
        folder.createDirectory();
        setenv ("KREVO_SHARED_DOCUMENTS", folder.getFullPathName().toRawUTF8(), 1);

        const auto presets = orvane::GlobalSettings().getPresetsFolder();
        for (int top = 0; top < 10; ++top)
        {
            const auto topFolder = presets.getChildFile ("Bank " + juce::String (top + 1));
            fill (topFolder);
            for (int sub = 0; sub < 9; ++sub)
                fill (topFolder.getChildFile ("Kit " + juce::String (sub + 1)));
            presets.createSymbolicLink (topFolder.getChildFile ("Back"), false);
        }
    }

    ~LargePresetTree()
    {
        if (previous.isNotEmpty())
            setenv ("KREVO_SHARED_DOCUMENTS", previous.toRawUTF8(), 1);
        else
            unsetenv ("KREVO_SHARED_DOCUMENTS");

        folder.deleteRecursively (false);   // the links are removed, never followed
    }

    static void fill (const juce::File& kitFolder)
    {
        kitFolder.createDirectory();
        for (int i = 0; i < 20; ++i)
            kitFolder.getChildFile ("Preset " + juce::String (i + 1) + ".zqp").replaceWithText ("<Krevo_SETTINGS/>");
    }

    juce::File folder;
    juce::String previous;
};

void BM_PresetMenu (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const LargePresetTree tree;
    orvane::ComboboxSubmenu box;
    box.setExcludedFolders ({ "Patterns" });

    for (auto _ : state)
        box.rebuildMenu (false);

    state.counters["presets"] = box.getNextId() - 1;
    state.SetLabel (box.getMenu().containsAnyActiveItems() ? "menu built" : "empty menu");
}
BENCHMARK (BM_PresetMenu)->Unit (benchmark::kMillisecond);

void BM_PresetMenuStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const LargePresetTree tree;
    orvane::ComboboxSubmenu box;
    box.setExcludedFolders ({ "Patterns" });

    for (auto _ : state)
        box.selectNext();
}
BENCHMARK (BM_PresetMenuStep)->Unit (benchmark::kMillisecond);
} // namespace
