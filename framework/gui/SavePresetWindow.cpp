/*
 * The save window offers a category box filled from the user root's sub-folders, a name editor, a
 * save button and two notices. One notice is an overwrite warning and the other a message label
 * for refusals and failures. savePreset turns the typed name and category into a file with
 * presetFileFor and creates that file empty. It then calls onSave for the owner to write the
 * state, and removes what it created when nothing was written. A first save onto an existing file
 * only shows the warning; saving again while the warning is shown overwrites the file, and any
 * edit hides the warning again. resized() lays out rows in design units scaled by width /
 * designWidth.
 */
#include "framework/gui/SavePresetWindow.h"

#include "framework/gui/PresetFileNames.h"

namespace
{
    // The height is clamped so that a tiny or zero-size window still gives a valid Font.
    juce::Font plainFont (float height) { return juce::Font (juce::jlimit (0.1f, 10000.0f, height)); }
}

SavePresetWindow::SavePresetWindow (juce::StringRef productName)
    : SavePresetWindow (PresetFileNames::userPresetRoot (productName))
{
}

SavePresetWindow::SavePresetWindow (const juce::File& userPresetRoot)
    : presetFolder (userPresetRoot)
{
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    closeButton.setClickingTogglesState (true);
    closeButton.setSize (20, 20);
    addAndMakeVisible (closeButton);

    nameLabel.setJustificationType (juce::Justification::centredBottom);
    // This limits the number of characters typed. The byte limit is checked later, in toSafeName.
    nameEditor.setInputRestrictions (maxNameLength, {});
    nameEditor.setJustification (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (saveButton);

    categoryBox.setEditableText (true);
    categoryBox.clear (juce::dontSendNotification);
    categories.clear();

    auto folders = presetFolder.findChildFiles (juce::File::findDirectories, false, "*");
    // At most maxCategories folders are kept, in the order the file system lists them, before
    // sorting.
    for (int i = 0; i < folders.size() && i < maxCategories; ++i)
        categories.add (folders.getReference (i).getFileNameWithoutExtension());
    if (! categories.isEmpty())
        categories.sort (true);

    for (int i = 0; i < categories.size(); ++i)
        categoryBox.addItem (categories[i], i + 1);
    categoryBox.addItem ("Add New...", addNewItemId());

    categoryLabel.setJustificationType (juce::Justification::centredBottom);
    addAndMakeVisible (categoryLabel);
    addAndMakeVisible (categoryBox);

    warningLabel.setJustificationType (juce::Justification::centred);
    warningLabel.setColour (juce::Label::textColourId, juce::Colours::indianred);
    addChildComponent (warningLabel);

    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::indianred);
    addChildComponent (messageLabel);

    closeButton.onClick = [this] { close(); };

    categoryBox.onChange = [this]
    {
        hideNotices();

        // Choosing "Add New..." clears the text and opens the editor. savePreset reads the typed
        // text as the category.
        if (categoryBox.getSelectedId() == addNewItemId())
        {
            categoryBox.grabKeyboardFocus();
            categoryBox.setText ({}, juce::dontSendNotification);
            categoryBox.showEditor();
        }
    };

    // Any edit hides the overwrite warning, so the next save asks again.
    nameEditor.onTextChange = [this] { hideNotices(); };
    nameEditor.onReturnKey = [this] { savePreset(); };
    nameEditor.onEscapeKey = [this] { close(); };
    saveButton.onClick = [this] { savePreset(); };

    nameEditor.setTooltip ("PRESET NAME :  enter a name for the preset.");
    saveButton.setTooltip ("SAVE :  click here to save the preset.");
    closeButton.setTooltip ("CLOSE :  click to close the window.");
    const juce::String categoryTip ("CATEGORY :  select a category to save the preset into, or create a new one by selecting ADD NEW...");
    categoryBox.setTooltip (categoryTip);
    categoryLabel.setTooltip (categoryTip);
}

void SavePresetWindow::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void SavePresetWindow::visibilityChanged()
{
    // A message belongs to the save that failed; the next opening starts without it.
    if (! isVisible())
        messageLabel.setVisible (false);
}

void SavePresetWindow::close()
{
    giveAwayKeyboardFocus();
    setVisible (false);
}

void SavePresetWindow::showMessage (const juce::String& text)
{
    // Only one notice is shown at a time.
    warningLabel.setVisible (false);
    messageLabel.setText (text, juce::dontSendNotification);
    messageLabel.setVisible (true);
}

void SavePresetWindow::hideNotices()
{
    warningLabel.setVisible (false);
    messageLabel.setVisible (false);
}

void SavePresetWindow::savePreset()
{
    const auto name = nameEditor.getText();
    // An empty name does nothing and shows no message.
    if (name.isEmpty())
        return;

    // Empty text means the root itself, with no category folder.
    const auto category = categoryBox.getText();
    const auto target = PresetFileNames::presetFileFor (presetFolder, category, name);
    if (target == juce::File())
    {
        // When the name alone passes, the category is the part refused. Example: the name "a" with
        // the category "..." trims the category to nothing, so the category message is shown.
        const auto nameUsable = PresetFileNames::toSafeName (name, (int) juce::String (PresetFileNames::extension).length()).isNotEmpty();
        showMessage (nameUsable ? refusedCategoryMessage : refusedNameMessage);
        return;
    }

    presetFile = target;
    messageLabel.setVisible (false);

    // A folder with the target's name blocks the save.
    if (presetFile.isDirectory())
    {
        showMessage (folderInTheWayMessage);
        return;
    }

    // On an existing file the first press only warns. A second press while the warning is still
    // shown goes on and overwrites.
    if (presetFile.existsAsFile() && ! warningLabel.isVisible())
    {
        warningLabel.setVisible (true);
        return;
    }

    // What this save brings into being, so that a write that fails leaves none of it behind.
    const auto folder = presetFile.getParentDirectory();
    // Both checks are taken before create(), which also makes a missing parent folder.
    const auto folderIsNew = ! folder.isDirectory();
    const auto fileIsNew = ! presetFile.exists();

    if (fileIsNew && (presetFile.create().failed() || ! presetFile.existsAsFile()))
    {
        // The folder is removed only when this save made it.
        if (folderIsNew && folder.isDirectory())
            folder.deleteFile();
        showMessage (notCreatedMessage);
        return;
    }

    // The owner writes the state into presetFile. An existing file is written over.
    if (onSave)
        onSave();

    // The state is written over the empty file in one move, so an empty file after the
    // handler means that nothing was written: it is not left behind as a broken preset.
    if (fileIsNew && presetFile.existsAsFile() && presetFile.getSize() == 0)
    {
        presetFile.deleteFile();
        // A new folder is removed only when nothing else has appeared in it.
        if (folderIsNew && folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
            folder.deleteFile();
        showMessage (notWrittenMessage);
        // The window is made visible so that the message is seen even if it was hidden meanwhile.
        setVisible (true);
    }
}

//==============================================================================
void SavePresetWindow::resized()
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    // The scale comes from the width alone; the height only centres the panel.
    const auto s = W / designWidth;

    const auto f17 = plainFont (17.0f * s);
    titleLabel.setFont (plainFont (26.0f * s).boldened());

    const auto innerW = juce::jmax (0.0f, W - 10.0f);
    const auto innerH = juce::jmax (0.0f, H - 10.0f);
    const auto c = juce::jmin (22.0f * s, innerW);
    // The close button is a square of 22 * s at the top right, 5 px from the edges, and shrinks to
    // fit a smaller window.
    closeButton.setBounds (juce::roundToInt (innerW + 5.0f - c), 5, juce::roundToInt (c), juce::roundToInt (juce::jmin (22.0f * s, innerH)));

    const auto panelW = 326.0f * s;
    const auto panelH = 483.0f * s;
    const auto x0 = (W - panelW) / 2.0f;
    auto y = (H - panelH) / 2.0f;
    // left is the panel height still free. takeRow never hands out more than that, so the rows
    // stop at the panel's bottom.
    auto left = panelH;

    const auto rowX = juce::roundToInt (x0);
    const auto rowW = juce::roundToInt (panelW);

    const auto takeRow = [&] (float height)
    {
        const auto taken = juce::jmin (height, left);
        const juce::Rectangle<float> row ((float) rowX, y, (float) rowW, taken);
        y += taken;
        left -= taken;
        return row;
    };

    // With onlyReduceInSize true, each component keeps its own size centred in its row and shrinks
    // only when the row is smaller.
    const auto fitInto = [] (juce::Component& component, float ownW, float ownH, juce::Rectangle<float> row)
    {
        component.setSize (juce::roundToInt (ownW), juce::roundToInt (ownH));
        component.setBoundsToFit (row.toNearestInt(), juce::Justification::centred, true);
    };

    titleLabel.setBounds (takeRow (30.0f * s).toNearestInt());
    // This empty row is spacing.
    takeRow (25.0f * s);

    categoryLabel.setFont (f17);
    fitInto (categoryLabel, 250.0f * s, 25.0f * s, takeRow (25.0f * s));
    fitInto (categoryBox, 250.0f * s, 36.0f * s, takeRow (40.0f * s));
    takeRow (12.5f * s);

    nameLabel.setFont (f17);
    fitInto (nameLabel, 250.0f * s, 25.0f * s, takeRow (25.0f * s));
    fitInto (nameEditor, 250.0f * s, 36.0f * s, takeRow (40.0f * s));
    nameEditor.setFont (f17);
    // setFont affects only text typed later; this restyles the text already there.
    nameEditor.applyFontToAllText (f17);
    takeRow (12.5f * s);

    fitInto (saveButton, 115.0f * s, 36.0f * s, takeRow (40.0f * s));
    takeRow (12.5f * s);

    const auto warningRow = takeRow ((float) juce::roundToInt (66.0f * s));
    warningLabel.setFont (plainFont (15.0f * s));
    fitInto (warningLabel, 275.0f * s, 66.0f * s, warningRow);
    messageLabel.setFont (plainFont (15.0f * s));
    // Both notices share one place, and only one of them is visible at a time.
    messageLabel.setBounds (warningLabel.getBounds());
}
