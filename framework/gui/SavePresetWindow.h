#pragma once

#include "framework/gui/PureTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The overlay in which the current settings are saved as a user preset: category, name, an
    overwrite warning that a second save confirms. It makes sure the target file exists, then
    hands over to onSave, which writes the preset into presetFile. */
class SavePresetWindow : public juce::Component
{
public:
    explicit SavePresetWindow (juce::StringRef productName);

    /** The same window on another user preset folder. */
    explicit SavePresetWindow (const juce::File& userPresetRoot);

    ~SavePresetWindow() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    /** Saves into the file that the typed name and category give (see PresetFileNames). */
    void savePreset();

    /** Gives away the keyboard focus and hides the window. */
    void close();

    std::function<void()> onSave;

    float designWidth = 500.0f;
    juce::Colour backgroundColour { 0xff0f1013 };
    juce::File presetFolder;
    juce::File presetFile;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton { "SAVE" };
    PureTextButton closeButton { "X" };
    juce::ComboBox categoryBox;
    juce::StringArray categories;
    juce::Label warningLabel { "Warning", "Warning! Preset already exists. Overwrite? \n [click save again to confirm]" };
    juce::Label titleLabel { "Save Preset", "SAVE PRESET" };
    juce::Label categoryLabel { "Category Label", "CATEGORY" };
    juce::Label nameLabel { "Name Label", "PRESET NAME" };

    /** Says why nothing was saved (a name no file can carry, a folder in the way, a file that
        could not be created or written); shown where the warning goes. */
    juce::Label messageLabel { "Message", {} };

    static constexpr int maxNameLength = 96;
    static constexpr int maxCategories = 250;

    static inline const juce::String refusedNameMessage { "This name cannot be used for a preset file.\nPlease choose another name." };
    static inline const juce::String refusedCategoryMessage { "This category cannot be used as a folder name.\nPlease choose another category." };
    static inline const juce::String folderInTheWayMessage { "A folder of this name is in the way.\nThe preset was not saved." };
    static inline const juce::String notCreatedMessage { "The preset file could not be created.\nThe preset was not saved." };
    static inline const juce::String notWrittenMessage { "The preset could not be written.\nThe preset was not saved." };

    /** Shows why nothing was saved, where the warning goes. */
    void showMessage (const juce::String& text);

private:
    void hideNotices();
    int addNewItemId() const { return categories.size() + 1001; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetWindow)
};
