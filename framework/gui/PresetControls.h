#pragma once

#include "framework/gui/FolderOpener.h"
#include "framework/gui/PathButton.h"
#include "framework/gui/PureTextButton.h"
#include "framework/processor/PluginProcessorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The preset bar: previous and next arrows around the current preset's name, and behind the
    name the preset menu (save, reload, the factory and user presets by category, the user
    folder). Factory and user presets are each one list; the arrows step through the list that
    the current preset belongs to. */
class PresetControls : public juce::Component
{
public:
    PresetControls (OrvanEffectProcessor& processor, juce::StringRef productName);

    /** The same bar on other preset folders. */
    PresetControls (OrvanEffectProcessor& processor, const juce::File& factoryRoot, const juce::File& userRoot);

    ~PresetControls() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** Scans the user folder again. */
    void populateUserPresets();

    /** Shows a preset as the current one of the factory or the user list, without loading it. */
    void setLoadedPreset (juce::File file, bool isFactory);

    /** Loads entry `index` of the factory or user list; keeps the current file when that entry
        is not an existing file. */
    void loadPresetByIndex (int index, bool isFactory);

    /** Adds the presets from itemIndex up to endIndex of one list to a menu; true when one of
        them is the current preset. */
    bool addPresetsToMenu (juce::PopupMenu& menu, int& itemIndex, int& endIndex, bool isFactory);

    /** The popup's modal callback: closes every open menu. */
    static void presetMenuClosed (int result, PureTextButton* button);

    /** The preset menu as a click shows it; rescans the user folder first. */
    juce::PopupMenu createPresetMenu();

    void loadNextPreset();
    void loadPreviousPreset();

    std::function<void()> onSave;

    juce::Label presetLabel { "Preset Label", {} };
    juce::Label presetNameLabel { "Preset Name", "[Preset Name]" };
    PureTextButton menuButton;
    PathButton previousButton;
    PathButton nextButton;

    float scale = 1.0f;
    int currentIndex = 0;

    juce::File factoryFolder;
    juce::Array<juce::File> factoryFiles;
    juce::StringArray factoryCategories;
    juce::StringArray factoryNames;
    juce::Array<int> factoryCounts;

    juce::File userFolder;
    juce::Array<juce::File> userFiles;
    juce::StringArray userCategories;
    juce::StringArray userNames;
    juce::Array<int> userCounts;

    juce::File currentFile;
    juce::String currentName;
    bool currentIsFactory = true;

    /** "Show in folder" opens the user folder through this. */
    FolderOpener openFolder = openFolderInFileBrowser;

    /** The display name of a preset file: its name up to the first ".twvp", in any letter case. */
    static juce::String displayNameFor (const juce::String& fileName);

private:
    struct PresetLists
    {
        juce::Array<juce::File>& files;
        juce::StringArray& categories;
        juce::StringArray& names;
        juce::Array<int>& counts;
    };

    static void scanRoot (const juce::File& root, PresetLists lists);
    static void addCategory (juce::Array<juce::File> presets, PresetLists lists);

    void showPresetMenu();
    void addCategoriesToMenu (juce::PopupMenu& menu, bool isFactory);
    const juce::Array<juce::File>& filesOf (bool isFactory) const { return isFactory ? factoryFiles : userFiles; }
    void showCurrentName();

    OrvanEffectProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetControls)
};
