/*
 * The preset bar scans a factory root and a user root into parallel lists: files, display names,
 * category names and per-category counts. Each root's files are stored category by category. The
 * root's own presets come first as category "top", then each sub-folder that holds presets, so the
 * menu code walks the files by a running sum of the counts. currentFile, currentIndex and
 * currentIsFactory mark the current preset. The arrows step currentIndex through that one list,
 * wrapping at its ends. Loading always goes through processor.loadPreset; setLoadedPreset only
 * updates what is shown.
 */
#include "framework/gui/PresetControls.h"

#include "framework/gui/EmbeddedArtwork.h"
#include "framework/gui/PresetFileNames.h"

#include <BinaryData.h>

namespace
{
    // Preset files are matched without regard to case on every platform ("Warm.TWVP" is a
    // preset), which the file system's own wildcard does not do where names are case-sensitive.
    juce::Array<juce::File> presetFilesIn (const juce::File& folder)
    {
        juce::Array<juce::File> presets;
        // The listing is not recursive, and ignoreCase is true in matchesWildcard.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (file.getFileName().matchesWildcard ("*.twvp", true))
                presets.add (file);
        return presets;
    }
}

PresetControls::PresetControls (OrvanEffectProcessor& p, juce::StringRef productName)
    : PresetControls (p, PresetFileNames::factoryPresetRoot (productName), PresetFileNames::userPresetRoot (productName))
{
}

PresetControls::PresetControls (OrvanEffectProcessor& p, const juce::File& factoryRoot, const juce::File& userRoot)
    : processor (p)
{
    factoryFolder = factoryRoot;
    // The factory root is scanned only here; only the user lists are scanned again later.
    if (factoryFolder.exists())
        scanRoot (factoryFolder, { factoryFiles, factoryCategories, factoryNames, factoryCounts });

    userFolder = userRoot;
    if (! userFolder.exists())
        userFolder.createDirectory();

    populateUserPresets();
    // The processor's last preset is shown as the current one without being loaded again.
    setLoadedPreset (juce::File (processor.lastPresetPath), processor.factoryContent.load());

    presetLabel.setSize (100, 20);
    menuButton.setSize (100, 20);
    previousButton.setSize (20, 20);
    nextButton.setSize (20, 20);

    presetLabel.setInterceptsMouseClicks (false, false);
    presetNameLabel.setInterceptsMouseClicks (false, false);
    presetNameLabel.setJustificationType (juce::Justification::centred);

    previousButton.setMargins (4.0f, 4.0f, 4.0f, 4.0f);
    nextButton.setMargins (4.0f, 4.0f, 4.0f, 4.0f);
    previousButton.setPath (EmbeddedArtwork::createOutline (BinaryData::iconPrevious_svg, BinaryData::iconPrevious_svgSize));
    nextButton.setPath (EmbeddedArtwork::createOutline (BinaryData::iconNext_svg, BinaryData::iconNext_svgSize));

    addAndMakeVisible (menuButton);
    addAndMakeVisible (presetLabel);
    addAndMakeVisible (presetNameLabel);
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    nextButton.onClick = [this] { loadNextPreset(); };
    previousButton.onClick = [this] { loadPreviousPreset(); };
    menuButton.onClick = [this] { showPresetMenu(); };

    nextButton.setTooltip ("NEXT PRESET :  click to cycle to the next preset.");
    previousButton.setTooltip ("PREVIOUS PRESET :  click to cycle to the previous preset.");
    menuButton.setTooltip ("PRESET MENU :  click to open the present menu to save and load presets.");
}

//==============================================================================
juce::String PresetControls::displayNameFor (const juce::String& fileName)
{
    // The name is cut at the first occurrence, so "Warm.TWVP" gives "Warm" and "a.twvp.twvp" gives
    // "a". A name without the extension is returned whole.
    const auto end = fileName.indexOfIgnoreCase (PresetFileNames::extension);
    return end < 0 ? fileName : fileName.substring (0, end);
}

// presets is a copy, so only the copy is sorted. lists holds references, so the additions land in
// the members.
void PresetControls::addCategory (juce::Array<juce::File> presets, PresetLists lists)
{
    // Plain code-point order: "B" before "a", "10" before "2".
    std::sort (presets.begin(), presets.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName().compare (b.getFileName()) < 0;
    });

    for (const auto& file : presets)
    {
        lists.files.add (file);
        lists.names.add (displayNameFor (file.getFileName()));
    }
}

void PresetControls::scanRoot (const juce::File& root, PresetLists lists)
{
    // An empty root adds nothing, not even the "top" category.
    if (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0)
        return;

    const auto topPresets = presetFilesIn (root);
    // "top" is always category 0 of a scanned root, even with no presets. addCategoriesToMenu puts
    // its entries straight into the menu and never shows its name.
    lists.categories.add ("top");
    lists.counts.add (topPresets.size());
    addCategory (topPresets, lists);

    // One level only, in the order the file system lists the folders.
    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        const auto presets = presetFilesIn (folder);
        // Folders without presets are skipped, so every submenu has at least one entry.
        if (presets.isEmpty())
            continue;

        lists.categories.add (folder.getFileName());
        lists.counts.add (presets.size());
        addCategory (presets, lists);
    }
}

void PresetControls::populateUserPresets()
{
    // All four lists are cleared so that a rescan does not append duplicates.
    userFiles.clear();
    userCategories.clear();
    userNames.clear();
    userCounts.clear();

    if (userFolder.exists())
        scanRoot (userFolder, { userFiles, userCategories, userNames, userCounts });
}

//==============================================================================
void PresetControls::showCurrentName()
{
    currentName = currentFile.getFileNameWithoutExtension();
    presetNameLabel.setText (currentName, juce::dontSendNotification);
}

void PresetControls::setLoadedPreset (juce::File file, bool isFactory)
{
    currentFile = file;
    currentIsFactory = isFactory;

    if (! isFactory)
        populateUserPresets();

    showCurrentName();
    // indexOf gives -1 for a file that is not in the list. Next then goes to entry 0, and previous
    // goes to the last entry.
    currentIndex = filesOf (isFactory).indexOf (file);
}

void PresetControls::loadPresetByIndex (int index, bool isFactory)
{
    // The list switches even when the entry below fails to load.
    currentIsFactory = isFactory;

    const auto& files = filesOf (isFactory);
    // An index out of range gives an empty File, which fails existsAsFile().
    const auto file = juce::isPositiveAndBelow (index, files.size()) ? files.getReference (index) : juce::File();

    if (file.existsAsFile())
    {
        processor.loadPreset (file);
        currentFile = file;
    }

    showCurrentName();
    // The index is recomputed from currentFile. After a failed load it points back at the previous
    // file, or is -1 when that file belongs to the other list.
    currentIndex = files.indexOf (currentFile);
}

void PresetControls::loadNextPreset()
{
    const auto n = filesOf (currentIsFactory).size();
    if (n == 0)
        return;

    // Example: with n 5, an index of 4 wraps to 0, and an index of -1 also goes to 0.
    loadPresetByIndex ((currentIndex + 1) % n, currentIsFactory);
}

void PresetControls::loadPreviousPreset()
{
    const auto n = filesOf (currentIsFactory).size();
    if (n == 0)
        return;

    // An index of 0 or -1 becomes n, so with n 5 the preset loaded is entry 4.
    const auto i = currentIndex < 1 ? n : currentIndex;
    loadPresetByIndex (i - 1, currentIsFactory);
}

//==============================================================================
bool PresetControls::addPresetsToMenu (juce::PopupMenu& menu, int& itemIndex, int& endIndex, bool isFactory)
{
    // The SafePointer makes an item chosen after this component is destroyed do nothing.
    juce::Component::SafePointer<PresetControls> self (this);
    const auto& names = isFactory ? factoryNames : userNames;
    auto anyTicked = false;

    while (itemIndex < endIndex)
    {
        // The index is captured by value, because itemIndex keeps moving on.
        const auto index = itemIndex;
        // An entry is ticked only when it is the current index within the same list.
        const auto ticked = currentIsFactory == isFactory && currentIndex == index;
        anyTicked = anyTicked || ticked;

        menu.addItem (names[index], true, ticked, [self, index, isFactory]
        {
            if (self != nullptr)
                self->loadPresetByIndex (index, isFactory);
        });

        // itemIndex is advanced through the reference, so the caller's next call starts where this
        // one stopped.
        ++itemIndex;
    }

    return anyTicked;
}

void PresetControls::addCategoriesToMenu (juce::PopupMenu& menu, bool isFactory)
{
    const auto& categories = isFactory ? factoryCategories : userCategories;
    const auto& counts = isFactory ? factoryCounts : userCounts;

    auto itemIndex = 0;
    // The "top" entries go straight into the menu, with no submenu.
    auto end = counts.isEmpty() ? 0 : counts[0];
    addPresetsToMenu (menu, itemIndex, end, isFactory);

    for (int k = 1; k < categories.size(); ++k)
    {
        // end is a running total. Example: with counts {2, 3, 1}, the entries 0-1 are top, 2-4 go
        // to the first submenu and 5 to the second.
        end += counts[k];
        juce::PopupMenu subMenu;
        const auto ticked = addPresetsToMenu (subMenu, itemIndex, end, isFactory);
        // The submenu's tick shows that the current preset is inside it.
        menu.addSubMenu (categories[k], subMenu, true, nullptr, ticked);
    }
}

juce::PopupMenu PresetControls::createPresetMenu()
{
    // The user folder is rescanned so that the menu shows files added on disk since the last scan.
    populateUserPresets();

    juce::Component::SafePointer<PresetControls> self (this);
    juce::PopupMenu menu;

    menu.addSectionHeader ("Presets");
    menu.addItem ("Save", onSave);
    menu.addItem ("Reload", [self]
    {
        if (self != nullptr)
            self->processor.loadPreset (self->currentFile);
    });

    menu.addSeparator();
    menu.addSectionHeader ("Factory");
    if (! factoryFiles.isEmpty())
        addCategoriesToMenu (menu, true);
    else
        menu.addItem ("Presets Not Found", std::function<void()>());

    menu.addSeparator();
    menu.addSectionHeader ("User");
    if (! userFiles.isEmpty())
        addCategoriesToMenu (menu, false);

    menu.addItem ("Show in folder", [self]
    {
        // Both an existing user directory and an openFolder callback are needed.
        if (self != nullptr && self->userFolder.isDirectory() && self->openFolder)
            self->openFolder (self->userFolder);
    });

    return menu;
}

// The result and the button are ignored; every open menu is dismissed.
void PresetControls::presetMenuClosed (int, PureTextButton*) { juce::PopupMenu::dismissAllActiveMenus(); }

void PresetControls::showPresetMenu()
{
    // The menu is shown without blocking. Each item's own callback does the work.
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                      juce::ModalCallbackFunction::forComponent (presetMenuClosed, &menuButton));
}

//==============================================================================
void PresetControls::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // The bar is designed 40 px high. At h 40 each arrow slot is 40 px with a 9 px inset, giving a
    // 22 by 22 button at (9, 9).
    const auto s = (float) h / 40.0f;
    scale = s;

    const auto side = juce::roundToInt (40.0f * s);
    const auto inset = (int) (9.0f * s);

    // On narrow bars the previous arrow takes its slot first, and the next arrow gets what is
    // left.
    const auto leftW = juce::jmin (w, side);
    previousButton.setBounds (inset, inset, juce::jmax (0, leftW - 2 * inset), juce::jmax (0, h - 2 * inset));

    const auto rest = w - leftW;
    const auto rightW = juce::jmin (rest, side);
    nextButton.setBounds (w + inset - rightW, inset, juce::jmax (0, rightW - 2 * inset), juce::jmax (0, h - 2 * inset));

    presetNameLabel.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, (float) juce::roundToInt (18.0f * s))));

    const auto gap = juce::roundToInt (2.0f * s);
    // Example: with w 200 and h 40 the middle area is x 42, width 116. The menu button and both
    // labels share it. The labels, added later and so on top, let clicks through to the menu
    // button.
    const juce::Rectangle<int> middle (leftW + gap, 0, juce::jmax (0, rest - rightW - 2 * gap), juce::jmax (0, h));
    menuButton.setBounds (middle);
    presetNameLabel.setBounds (middle);
    presetLabel.setBounds (middle);
}
