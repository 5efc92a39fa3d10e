#pragma once

#include "framework/gui/FolderOpener.h"
#include "framework/processor/PluginProcessorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The header's menu button: an icon with no background. */
class MenuButton : public juce::Button
{
public:
    MenuButton();
    ~MenuButton() override = default;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Path icon;

    static constexpr juce::uint32 normalColour = 0x4c94a1ad;
    static constexpr juce::uint32 highlightedColour = 0x8094a1ad;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButton)
};

/** The main menu: oversampling, song-position sync, tooltips, window size, the documentation
    folder and the About screen. The editor installs the callbacks that act on the window. */
class MainMenu : public juce::Component
{
public:
    explicit MainMenu (OrvanEffectProcessor& processor);
    ~MainMenu() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** The popup's modal callback: closes every open menu. */
    static void mainMenuClosed (int result, MenuButton* button);

    /** The menu as it is shown on a click, built from the processor's and the settings file's
        current values. */
    juce::PopupMenu createMenu();

    std::function<void()> onResetSize;
    std::function<void()> onShowAbout;
    std::function<void()> onToggleTooltips;

    MenuButton menuButton;

    /** "Show Documentation" opens this folder when it exists. */
    juce::File documentationFolder;
    FolderOpener openFolder = openFolderInFileBrowser;

    /** The code of the processor's current oversampling choice: 0 off, 1 .. 3 low latency x2 .. x8,
        5 .. 7 linear phase x2 .. x8. */
    int currentOversamplingCode() const;

    /** Stores a choice and rebuilds the oversampler, only when it differs from the current one. */
    void chooseOversampling (int code);

private:
    void showMenu();

    OrvanEffectProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenu)
};
