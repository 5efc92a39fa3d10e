/*
 * Builds the header's menu button and the popup it opens. MenuButton paints its outline icon
 * scaled to fit, in one of two colours. MainMenu wires the button's click to showMenu, which
 * builds a fresh PopupMenu from the processor's and settings file's current state on every click
 * and shows it asynchronously. Each item's action reaches back through a SafePointer and either
 * edits processor state directly or calls a callback the editor installed. Oversampling choices
 * travel as a small integer code that packs the factor index and the linear-phase flag.
 */
#include "framework/gui/MainMenu.h"

#include "framework/gui/EmbeddedArtwork.h"
#include "framework/processor/ProductFolders.h"

#include <BinaryData.h>

MenuButton::MenuButton() : juce::Button ("Menu") {}

void MenuButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // Works on a copy, so the transform applied for this paint never accumulates on the stored
    // icon.
    auto path = icon;
    const auto area = getLocalBounds().toFloat();
    const auto iconBounds = path.getBounds();

    // Scaling is skipped when the button or the icon has no width or height, leaving the path
    // unscaled rather than computing a fit against a zero size.
    if (area.getWidth() > 0 && area.getHeight() > 0 && iconBounds.getWidth() > 0 && iconBounds.getHeight() > 0)
        path.applyTransform (path.getTransformToScaleToFit (area, true, juce::Justification::centred));

    // The pressed state draws like the normal one: the menu that opens is feedback enough.
    g.setColour (juce::Colour (shouldDrawButtonAsHighlighted ? highlightedColour : normalColour));
    g.fillPath (path);
}

//==============================================================================
MainMenu::MainMenu (OrvanEffectProcessor& p)
    : documentationFolder (ProductFolders::documentationFolder()), processor (p)
{
    menuButton.icon = EmbeddedArtwork::createOutline (BinaryData::MenuButton_svg, BinaryData::MenuButton_svgSize);
    menuButton.onClick = [this] { showMenu(); };
    addAndMakeVisible (menuButton);
    menuButton.setTooltip ("MAIN MENU :  Click to open the main menu.");
}

void MainMenu::resized() { menuButton.setBounds (getLocalBounds()); }

// Dismisses every active menu, so an open oversampling submenu closes along with the main one.
void MainMenu::mainMenuClosed (int, MenuButton*) { juce::PopupMenu::dismissAllActiveMenus(); }

int MainMenu::currentOversamplingCode() const
{
    const auto index = processor.oversamplingIndex;
    // Linear phase adds 4 to the index, except at index 0, where no oversampling happens: index 2
    // with linear phase gives 6, without it 2, and index 0 gives 0 either way.
    return processor.linearPhaseOversampling && index >= 1 ? index + 4 : index;
}

void MainMenu::chooseOversampling (int code)
{
    // Reverses the packing: 6 gives index 2 with linear phase, 2 gives index 2 without.
    const auto index = code % 4;
    const auto linear = code >= 4 && code <= 7;

    // Re-picking the ticked item returns here, so the oversampler is not rebuilt needlessly.
    if (index == processor.oversamplingIndex && linear == processor.linearPhaseOversampling)
        return;

    processor.oversamplingIndex = index;
    processor.linearPhaseOversampling = linear;
    // Called after both fields are written, so the rebuild sees the new index and mode together.
    processor.updateOversampler();
}

juce::PopupMenu MainMenu::createMenu()
{
    // The popup can outlive this component (the editor may close first), so each action checks
    // that the component still exists.
    juce::Component::SafePointer<MainMenu> self (this);
    // Read once while building, so the tick shows the state at the moment of the click, not later
    // changes.
    const auto tickCode = currentOversamplingCode();

    juce::PopupMenu oversampling;
    const auto addChoice = [&] (int code)
    {
        // Labels show the factor 2 to the power of the index: code 1 gives "x2", 3 and 7 both give
        // "x8".
        const auto text = code == 0 ? juce::String ("None") : "x" + juce::String (1 << (code % 4));
        oversampling.addItem (text, true, code == tickCode, [self, code]
        {
            if (self != nullptr)
                self->chooseOversampling (code);
        });
    };

    addChoice (0);
    oversampling.addSeparator();
    oversampling.addSectionHeader ("Low Latency");
    for (const auto code : { 1, 2, 3 })
        addChoice (code);
    oversampling.addSeparator();
    oversampling.addSectionHeader ("Linear Phase");
    for (const auto code : { 5, 6, 7 })
        addChoice (code);

    juce::PopupMenu menu;
    menu.addSubMenu ("Over-Sampling", oversampling, true);

    // The tick reflects the flag when the menu was built; the action inverts whatever value the
    // flag has when it runs.
    menu.addItem ("Sync Mod to Song Position", true, processor.modPositionSync.load(), [self]
    {
        if (self != nullptr)
            self->processor.modPositionSync.store (! self->processor.modPositionSync.load());
    });

    // With no settings file, tooltips count as shown and the item offers to hide them.
    const auto tipsHidden = processor.settingsFile != nullptr && processor.settingsFile->getBoolValue ("tipsHidden", false);
    menu.addItem (tipsHidden ? "Show Tooltips" : "Hide Tooltips", [self]
    {
        if (self != nullptr && self->onToggleTooltips)
            self->onToggleTooltips();
    });

    menu.addItem ("Reset Size", [self]
    {
        if (self != nullptr && self->onResetSize)
            self->onResetSize();
    });

    menu.addItem ("Show Documentation", [self]
    {
        // The folder's existence is checked again when the item is chosen, not only when the menu
        // was built.
        if (self != nullptr && self->documentationFolder.isDirectory() && self->openFolder)
            self->openFolder (self->documentationFolder);
    });

    menu.addItem ("About", [self]
    {
        if (self != nullptr && self->onShowAbout)
            self->onShowAbout();
    });

    return menu;
}

void MainMenu::showMenu()
{
    // Returns at once; the popup lives on after this call, which is why every action above guards
    // with the SafePointer.
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                juce::ModalCallbackFunction::forComponent (mainMenuClosed, &menuButton));
}
