/*
 * Shows the current preset's name and, on a press, a popup menu built from a scan of the presets
 * folder, and lets the owner step between presets. rebuildMenu scans into a shared PresetListing
 * and sets nextId to one past the last preset id. fillMenu then turns that listing into menu items
 * with the current preset ticked. currentId holds the current preset's id in the latest listing,
 * or -1 after a deferred rebuild, and setPresetName, selectPath and the stepping methods keep it
 * in line with the label. A deferred rebuild waits on the timer until timerCallback or
 * rebuildIfPending runs it.
 */
#include "widgets/ComboboxSubmenu.h"

#include "widgets/OpenExternally.h"

namespace orvane
{
namespace
{
constexpr const char* initPresetName = "Init";
constexpr auto initPresetFileName = orvane::GlobalSettings::initPresetFileName;
constexpr int menuItemHeight = 24;
constexpr int maxMenuColumns = 2;

// Subfolders come first as nested submenus, followed by this folder's presets with ids counting up
// from firstId; a folder with firstId 5 and three presets gives ids 5, 6 and 7.
void addFolder (juce::PopupMenu& menu, const krevo::PresetListing::Folder& folder, int tickedId)
{
    for (const auto& sub : folder.subfolders)
    {
        juce::PopupMenu subMenu;
        addFolder (subMenu, sub, tickedId);
        menu.addSubMenu (sub.name, subMenu, true);
    }

    for (int i = 0; i < folder.presetNames.size(); ++i)
    {
        const auto id = folder.firstId + i;
        menu.addItem (id, folder.presetNames[i], true, id == tickedId);
    }
}
} // namespace

ComboboxSubmenu::ComboboxSubmenu()
{
    // The popup starts with this component's look and feel, and lookAndFeelChanged keeps it in
    // step.
    menu.setLookAndFeel (&getLookAndFeel());

    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setFont (juce::Font (14.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ComboboxSubmenu::~ComboboxSubmenu()
{
    // Clears both pointers so that neither the label nor the menu keeps one set through
    // setMenuLookAndFeel.
    label.setLookAndFeel (nullptr);
    menu.setLookAndFeel (nullptr);
}

void ComboboxSubmenu::setMenuLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    label.setLookAndFeel (lookAndFeel);
    menu.setLookAndFeel (lookAndFeel);
}

void ComboboxSubmenu::setExcludedFolders (const juce::StringArray& folderNames)
{
    excludedFolders = folderNames;
    rebuildMenu (false);
}

void ComboboxSubmenu::rebuildMenu (bool deferred)
{
    if (deferred)
    {
        // The old id may name a different file after the rescan, so the current preset is
        // forgotten until setPresetName or selectPath finds it again.
        currentId = -1;
        startTimer (deferredRebuildMs);
        return;
    }

    stopTimer();   // this scan serves a pending deferred request too
    listing = std::make_shared<krevo::PresetListing> (krevo::PresetListing::scan (settings.getPresetsFolder(), excludedFolders));
    // Preset ids run from 1 to getNumPresets, so with three presets nextId is 4.
    nextId = listing->getNumPresets() + 1;
    fillMenu();
    menuBuilt = true;
}

void ComboboxSubmenu::fillMenu()
{
    // Records which id the ticks were built for, so refreshTicks can tell when they are stale.
    tickedId = currentId;
    menu.clear();
    addFolder (menu, listing->getRoot(), tickedId);

    if (listing->wasCut())
        menu.addItem (leftOutNoticeId, TRANS ("More presets were left out"), false, false);

    menu.addSeparator();
    menu.addItem (openPresetsFolderId, TRANS ("Open presets folder"), true, false);
}

void ComboboxSubmenu::setPresetName (const juce::String& path, bool textOnly, bool rebuildFirst)
{
    if (rebuildFirst)
        rebuildMenu (false);

    if (textOnly)
    {
        label.setText (path, juce::dontSendNotification);
        return;
    }

    if (path == initPresetName)
    {
        // Only the Init preset itself may become current: Save would otherwise offer to overwrite another file.
        label.setText (initPresetName, juce::dontSendNotification);
        // The id comes from the Init file's path inside the presets folder, not from the name
        // passed in.
        currentId = listing->findId (settings.getPresetsFolder().getChildFile (initPresetFileName).getFullPathName());
        return;
    }

    auto normalised = path;
    normalisePath (normalised);

    // A relative path gives an empty File, which does not exist as a file, so currentId is then
    // left as it was.
    const juce::File file (juce::File::isAbsolutePath (normalised) ? normalised : juce::String());
    // For example, "Bass/Deep Sub.zqp" gives the label "Deep Sub".
    auto name = normalised.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
   #if JUCE_MAC
    name = name.convertToPrecomposedUnicode();
   #endif
    label.setText (name, juce::dontSendNotification);

    if (file.existsAsFile())
        currentId = listing->findId (normalised);

    // A name set before any scan still causes the menu to be built once.
    if (! menuBuilt)
        rebuildMenu (false);
}

void ComboboxSubmenu::selectItem (int id)
{
    if (id == openPresetsFolderId)
    {
        // The result of opening the folder is ignored, and the current preset does not change.
        [[maybe_unused]] const auto opened = openExternally (settings.getPresetsFolder().getFullPathName());
        return;
    }

    if (id == leftOutNoticeId)
        return;

    selectPath (listing->getPath (id));
}

void ComboboxSubmenu::selectPath (const juce::String& path)
{
    // Rescans first, so both the label and the id reflect the folder as it is now.
    setPresetName (path, false, true);

    // After the rescan the id follows the file, so a file gone since the menu was built selects nothing.
    currentId = listing->findId (path);
    sendChangeMessage();
}

void ComboboxSubmenu::rebuildIfPending()
{
    if (! isTimerRunning())
        return;

    // a preset was just deleted: step through the folder as it is now, not as it was
    rebuildMenu (false);
}

bool ComboboxSubmenu::hasPresets() const noexcept
{
    return nextId > 1;
}

void ComboboxSubmenu::selectNext()
{
    rebuildIfPending();

    // nothing to step through: selecting "no preset" would only have the owner load nothing and complain
    if (! hasPresets())
        return;

    // no current preset (also after a deferred rebuild): the first one
    auto id = currentId < 0 ? 1 : currentId + 1;
    // With three presets (nextId 4), the last preset steps forward to 1.
    if (id >= nextId)
        id = 1;

    selectItem (id);
}

void ComboboxSubmenu::selectPrevious()
{
    rebuildIfPending();

    if (! hasPresets())
        return;

    // From the first preset, or with no current one (-1), this wraps to the last; with nextId 4 it
    // picks 3.
    const auto id = currentId <= 1 ? nextId - 1 : currentId - 1;
    selectItem (id);
}

juce::String ComboboxSubmenu::getCurrentPresetPath() const
{
    // Empty when there is no current preset or the id lies beyond the latest listing.
    return currentId > 0 && currentId < nextId ? listing->getPath (currentId) : juce::String();
}

void ComboboxSubmenu::normalisePath (juce::String& path)
{
    // A drive prefix is then dropped only for an uppercase C to Z, so "D:/Kits/808.zqp" becomes
    // "/Kits/808.zqp".
    path = path.replaceCharacter ('\\', '/');

    // only a drive at the very start: "Kit D: 808.zqp" is a file name, not a drive
    if (path.length() >= 2 && path[1] == ':' && path[0] >= 'C' && path[0] <= 'Z')
        path = path.substring (2);
}

const juce::PopupMenu& ComboboxSubmenu::getMenu()
{
    refreshTicks();
    return menu;
}

void ComboboxSubmenu::refreshTicks()
{
    // ticks are set when items are made, and the current preset may have changed since the last scan
    if (tickedId != currentId)
        fillMenu();
}

std::function<void (int)> ComboboxSubmenu::makeMenuCallback()
{
    // The safe pointer drops a result that arrives after this component is gone. The captured
    // listing keeps the shown menu's ids meaningful even if a rescan replaces listing while the
    // menu is open.
    return [safeBox = juce::Component::SafePointer<ComboboxSubmenu> (this), builtFrom = listing] (int result)
    {
        if (auto* box = safeBox.getComponent())
            box->menuCallback (result, *builtFrom);
    };
}

void ComboboxSubmenu::menuCallback (int result, const krevo::PresetListing& builtFrom)
{
    // A result of 0 means the menu was dismissed without a choice.
    if (result == 0 || result == leftOutNoticeId)
        return;

    if (result == openPresetsFolderId)
        selectItem (openPresetsFolderId);
    else
        selectPath (builtFrom.getPath (result));
}

void ComboboxSubmenu::mouseDown (const juce::MouseEvent&)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (maxMenuColumns)
                             .withStandardItemHeight (menuItemHeight);

    // The first press builds the menu if nothing has built it yet.
    if (! menuBuilt)
        rebuildMenu (false);

    refreshTicks();
    menu.showMenuAsync (options, makeMenuCallback());
}

void ComboboxSubmenu::lookAndFeelChanged()
{
    // Only the menu follows this component's look and feel here; the label keeps whatever
    // setMenuLookAndFeel gave it.
    menu.setLookAndFeel (&getLookAndFeel());
}

void ComboboxSubmenu::resized()
{
    label.setBounds (getLocalBounds());
}

void ComboboxSubmenu::timerCallback()
{
    // Runs once per deferred request, and the rescan reassigns the ids to match the folder as it
    // is now.
    stopTimer();
    rebuildMenu (false);
}
} // namespace orvane
