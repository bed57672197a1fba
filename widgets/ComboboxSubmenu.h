#pragma once

#include "core/GlobalSettings.h"
#include "widgets/PresetListing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvane
{
/** The preset box: a label with the current preset's name that opens a menu mirroring the presets folder
    (sub-folders as submenus, presets as numbered items, then "Open presets folder"). A selection, from the menu or
    by stepping, updates the label and sends a change message; the owner then loads getCurrentPresetPath().
    Message thread only. */
class ComboboxSubmenu final : public juce::Component,
                              public juce::ChangeBroadcaster,
                              private juce::Timer
{
public:
    static constexpr int openPresetsFolderId = 99999;
    static constexpr int leftOutNoticeId = 99998;   // the disabled item telling that a cap was reached
    static constexpr int deferredRebuildMs = 1000;

    ComboboxSubmenu();
    ~ComboboxSubmenu() override;

    /** Sets the look-and-feel of the label and of the menu (the box's own is unaffected). */
    void setMenuLookAndFeel (juce::LookAndFeel* lookAndFeel);

    /** Folder names (exact, case-sensitive) left out at every depth; rebuilds at once. */
    void setExcludedFolders (const juce::StringArray& folderNames);

    /** Rescans the presets folder; deferred, the scan happens once a second from now and until then the
        current preset counts as none. */
    void rebuildMenu (bool deferred);

    /** Shows path as the current preset. textOnly shows it verbatim and selects nothing; "Init" names the Init
        preset at the top of the presets folder; any other path is shown by its file name and becomes current
        when it is listed. rebuildFirst rescans the folder before the path is looked up. */
    void setPresetName (const juce::String& path, bool textOnly, bool rebuildFirst);

    /** Makes the preset with this id current and tells the owner; openPresetsFolderId opens the folder instead. */
    void selectItem (int id);

    /** Steps to the next or previous preset in menu order, wrapping at either end; with no presets listed they do
        nothing and tell the owner nothing. */
    void selectNext();
    void selectPrevious();

    /** Full path of the current preset, or an empty string when there is none. */
    [[nodiscard]] juce::String getCurrentPresetPath() const;

    /** Turns a path written on another system into ours: backslashes become slashes and a leading drive
        ("C:" .. "Z:") is dropped. */
    static void normalisePath (juce::String& path);

    /** The menu as it opens now (ticks up to date). */
    [[nodiscard]] const juce::PopupMenu& getMenu();

    /** What the open menu calls with its result: resolved against the listing the menu was built from, and
        ignored once this box is gone. */
    [[nodiscard]] std::function<void (int)> makeMenuCallback();

    [[nodiscard]] int getCurrentId() const noexcept          { return currentId; }
    [[nodiscard]] int getNextId() const noexcept             { return nextId; }
    [[nodiscard]] juce::String getLabelText() const          { return label.getText(); }
    [[nodiscard]] bool isRebuildPending() const              { return isTimerRunning(); }

    void mouseDown (const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;
    void resized() override;

private:
    void timerCallback() override;
    void menuCallback (int result, const krevo::PresetListing& builtFrom);
    void selectPath (const juce::String& path);
    void rebuildIfPending();
    [[nodiscard]] bool hasPresets() const noexcept;
    void fillMenu();
    void refreshTicks();

    bool menuBuilt = false;
    juce::Label label;
    juce::PopupMenu menu;
    std::shared_ptr<const krevo::PresetListing> listing = std::make_shared<krevo::PresetListing>();
    juce::StringArray excludedFolders;
    int nextId = 1;
    int currentId = 0;   // 1 .. nextId - 1, 0 for none, -1 while a deferred rebuild is pending
    int tickedId = 0;    // the id ticked in menu
    GlobalSettings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboboxSubmenu)
};
} // namespace orvane
