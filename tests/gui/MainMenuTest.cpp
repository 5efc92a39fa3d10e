/*
 * Exercises the editor's main menu through the popups it builds, checking item order, ticks, and
 * what choosing each item does to the TestEffect processor and the settings file. Most tests build
 * a menu with createMenu and run item actions through the menutest helpers, so a real popup opens
 * only in the click test. The fixture owns the look-and-feel helper, the processor, and a MainMenu
 * bound to that processor. Callbacks such as onResetSize and openFolder are replaced with
 * recorders, so no window or folder actually opens.
 */
#include "GuiTestSupport.h"
#include "MenuTestSupport.h"

#include "framework/TestEffect.h"
#include "framework/gui/LnFHelper.h"
#include "framework/gui/MainMenu.h"

#include <gtest/gtest.h>

namespace
{
    class MainMenuTest : public ::testing::Test
    {
    protected:
        // Closes any popup the click test left open and removes the stored tooltip choice, since a
        // leftover tipsHidden would turn "Hide Tooltips" into "Show Tooltips" in later tests.
        void TearDown() override
        {
            menutest::closeOpenMenus();
            processor.settingsFile->removeValue ("tipsHidden");
        }

        // The over-sampling choices in the order the sub-menu lists them, each with the section
        // it sits in.
        struct Choice { const char* section; const char* text; int index; bool linear; };
        // The tick test's tickedChoice is a position in this array: 0 is None, 1 to 3 are
        // low-latency x2 to x8, and 4 to 6 are linear-phase x2 to x8. The index field is the
        // oversampling index, so x8 has index 3 and the factor is 1 << 3 = 8.
        static constexpr Choice choices[] = {
            { nullptr, "None", 0, false },
            { "Low Latency", "x2", 1, false }, { "Low Latency", "x4", 2, false }, { "Low Latency", "x8", 3, false },
            { "Linear Phase", "x2", 1, true }, { "Linear Phase", "x4", 2, true }, { "Linear Phase", "x8", 3, true },
        };

        // None sits directly in the sub-menu, while each x2/x4/x8 text appears twice, so the
        // section header goes into the path and findItem then searches only below that header.
        static const juce::PopupMenu::Item* itemFor (const juce::PopupMenu& menu, const Choice& c)
        {
            return c.section == nullptr ? menutest::findItem (menu, { "Over-Sampling", c.text })
                                        : menutest::findItem (menu, { "Over-Sampling", c.section, c.text });
        }

        juce::SharedResourcePointer<LnFHelper> lnf;
        TestEffect processor;
        MainMenu mainMenu { processor };
    };
}

TEST_F (MainMenuTest, TopLevelItemsAndOverSamplingSubMenuInOrder)
{
    // Sync is turned off, so its item is unticked and describe lists it without " *".
    processor.modPositionSync = false;
    const auto menu = mainMenu.createMenu();

    EXPECT_EQ (menutest::describe (menu),
               juce::StringArray ({ "Over-Sampling >", "Sync Mod to Song Position", "Hide Tooltips", "Reset Size",
                                    "Show Documentation", "About" }));

    const auto* overSampling = menutest::findItem (menu, { "Over-Sampling" });
    ASSERT_NE (overSampling, nullptr);
    EXPECT_FALSE (overSampling->isTicked);
    // With default settings None is ticked, and each section is introduced by a separator and a
    // header.
    EXPECT_EQ (menutest::describe (*overSampling->subMenu),
               juce::StringArray ({ "None *", "---", "[Low Latency]", "x2", "x4", "x8", "---", "[Linear Phase]", "x2", "x4", "x8" }));
}

TEST_F (MainMenuTest, ExactlyOneOverSamplingChoiceCarriesTheTick)
{
    struct Case { int index; bool linear; int tickedChoice; };
    // Each case sets the processor's index and phase flag and names the only position in choices
    // that may be ticked; for example, index 2 with linear set maps to position 5, linear-phase
    // x4.
    const Case cases[] = {
        { 0, false, 0 }, { 0, true, 0 },           // off is "None" whatever the phase flag says
        { 1, false, 1 }, { 2, false, 2 }, { 3, false, 3 },
        { 1, true, 4 }, { 2, true, 5 }, { 3, true, 6 },
    };

    for (const auto& c : cases)
    {
        processor.oversamplingIndex = c.index;
        processor.linearPhaseOversampling = c.linear;
        // Ticks reflect the processor's state when createMenu runs, so the menu is rebuilt for
        // each case.
        const auto menu = mainMenu.createMenu();

        for (int i = 0; i < (int) std::size (choices); ++i)
        {
            const auto* item = itemFor (menu, choices[i]);
            ASSERT_NE (item, nullptr);
            EXPECT_EQ (item->isTicked, i == c.tickedChoice)
                << "index " << c.index << (c.linear ? " linear" : " low latency") << ": " << (choices[i].section ? choices[i].section : "") << " " << choices[i].text;
        }
    }
}

TEST_F (MainMenuTest, ChoosingAnOverSamplingItemStoresItAndRebuildsOnlyOnChange)
{
    // Prepares the processor so that a menu choice can rebuild the oversampler, which prepareCalls
    // counts.
    processor.prepareToPlay (48000.0, 256);

    // All 49 from/to pairs are tried, including the 7 where nothing changes.
    for (const auto& from : choices)
    {
        for (const auto& to : choices)
        {
            processor.oversamplingIndex = from.index;
            processor.linearPhaseOversampling = from.linear;
            // Brings the oversampler in line with the starting setting before counting, so only a
            // rebuild caused by the menu choice is measured.
            processor.updateOversampler();
            const auto rebuildsBefore = processor.prepareCalls;

            menutest::choose (mainMenu.createMenu(), to.section == nullptr ? std::initializer_list<juce::String> { "Over-Sampling", to.text }
                                                                           : std::initializer_list<juce::String> { "Over-Sampling", to.section, to.text });

            // Choosing the setting already in force must store it without a rebuild, and any other
            // choice rebuilds exactly once; low-latency x4 to linear-phase x4 differs only in the
            // phase flag and still rebuilds.
            const auto same = from.index == to.index && from.linear == to.linear;
            EXPECT_EQ (processor.oversamplingIndex, to.index);
            EXPECT_EQ (processor.linearPhaseOversampling, to.linear);
            EXPECT_EQ (processor.prepareCalls - rebuildsBefore, same ? 0 : 1)
                << (from.section ? from.section : "") << from.text << " -> " << (to.section ? to.section : "") << to.text;
            // The factor is two to the index: index 0 gives 1 and index 3 gives 8.
            EXPECT_EQ (processor.oversamplingFactor, 1 << to.index);
        }
    }
}

TEST_F (MainMenuTest, OverSamplingChoiceChangesTheLatencyTheHostSees)
{
    // Prepared at 48 kHz with 256-sample blocks; with no oversampling the reported latency starts
    // at zero.
    processor.prepareToPlay (48000.0, 256);
    ASSERT_EQ (processor.getLatencySamples(), 0);

    menutest::choose (mainMenu.createMenu(), { "Over-Sampling", "Linear Phase", "x4" });
    const auto linearLatency = processor.getLatencySamples();
    EXPECT_GT (linearLatency, 0);
    // The latency reported to the host must equal the oversampler's own latency.
    EXPECT_EQ (linearLatency, processor.getOversamplerLatency());

    menutest::choose (mainMenu.createMenu(), { "Over-Sampling", "Low Latency", "x4" });
    EXPECT_LT (processor.getLatencySamples(), linearLatency) << "the low-latency first stage is shorter";

    // Choosing None clears the linear-phase flag as well as the latency.
    menutest::choose (mainMenu.createMenu(), { "Over-Sampling", "None" });
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.linearPhaseOversampling);
}

TEST_F (MainMenuTest, SyncItemShowsAndInvertsSongPositionSync)
{
    // Both starting states are checked, so the test proves an inversion rather than a fixed value
    // being set.
    for (const auto start : { true, false })
    {
        processor.modPositionSync = start;
        const auto menu = mainMenu.createMenu();
        EXPECT_EQ (menutest::findItem (menu, { "Sync Mod to Song Position" })->isTicked, start);
        menutest::choose (menu, { "Sync Mod to Song Position" });
        EXPECT_EQ (processor.modPositionSync.load(), ! start);
    }
}

TEST_F (MainMenuTest, TooltipItemTextFollowsTheStoredChoice)
{
    // the editor's handler: flip the choice and store it
    mainMenu.onToggleTooltips = [this]
    {
        processor.settingsFile->setValue ("tipsHidden", ! processor.settingsFile->getBoolValue ("tipsHidden", false));
    };

    // The item's text comes from the stored setting when the menu is built, so every check uses a
    // freshly built menu.
    EXPECT_TRUE (menutest::findItem (mainMenu.createMenu(), { "Hide Tooltips" }) != nullptr);
    menutest::choose (mainMenu.createMenu(), { "Hide Tooltips" });
    EXPECT_TRUE (processor.settingsFile->getBoolValue ("tipsHidden", false));

    // With tipsHidden stored as true, "Hide Tooltips" no longer exists and "Show Tooltips" takes
    // its place; choosing it flips the value back, and the default of true passed to getBoolValue
    // makes a missing value fail the check.
    const auto menu = mainMenu.createMenu();
    EXPECT_EQ (menutest::findItem (menu, { "Hide Tooltips" }), nullptr);
    menutest::choose (menu, { "Show Tooltips" });
    EXPECT_FALSE (processor.settingsFile->getBoolValue ("tipsHidden", true));
    EXPECT_NE (menutest::findItem (mainMenu.createMenu(), { "Hide Tooltips" }), nullptr);
}

TEST_F (MainMenuTest, WindowItemsCallTheirCallbacksAndDoNothingWithoutThem)
{
    int resets = 0, abouts = 0, toggles = 0;
    // Pointers to the counters and to MainMenu's std::function members let one table drive both
    // the assignment and the checks.
    struct Case { const char* text; int* counter; std::function<void()> MainMenu::*callback; };
    const Case cases[] = {
        { "Reset Size", &resets, &MainMenu::onResetSize },
        { "About", &abouts, &MainMenu::onShowAbout },
        { "Hide Tooltips", &toggles, &MainMenu::onToggleTooltips },
    };

    // choose asserts that each item has an action, so with empty callbacks the items must still
    // carry an action, one that does nothing.
    for (const auto& c : cases)
        menutest::choose (mainMenu.createMenu(), { c.text });   // empty callbacks: nothing happens

    for (const auto& c : cases)
        mainMenu.*(c.callback) = [counter = c.counter] { ++*counter; };

    for (const auto& c : cases)
    {
        menutest::choose (mainMenu.createMenu(), { c.text });
        EXPECT_EQ (*c.counter, 1) << c.text;
    }
    // Each counter is exactly 1 and the sum is 3, so no item also called another item's callback.
    EXPECT_EQ (resets + abouts + toggles, 3) << "each item calls only its own callback";
}

TEST_F (MainMenuTest, ShowDocumentationOpensTheFolderOnlyWhenItExists)
{
    menutest::TempFolder temp;
    juce::Array<juce::File> opened;
    // openFolder is replaced so the test records each request instead of opening a real folder.
    mainMenu.openFolder = [&] (const juce::File& f) { opened.add (f); };

    // Only the last two path names are checked, because the rest of the default path depends on
    // the machine.
    EXPECT_EQ (mainMenu.documentationFolder.getFileName(), "Vexlune Keldrin");
    EXPECT_EQ (mainMenu.documentationFolder.getParentDirectory().getFileName(), "Tarnwick");

    // Redirected into the scratch folder, where the folder does not exist yet.
    mainMenu.documentationFolder = temp.root.getChildFile ("Tarnwick/Vexlune Keldrin");
    menutest::choose (mainMenu.createMenu(), { "Show Documentation" });
    EXPECT_TRUE (opened.isEmpty()) << "missing folder: nothing opens";

    mainMenu.documentationFolder.createDirectory();
    menutest::choose (mainMenu.createMenu(), { "Show Documentation" });
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], mainMenu.documentationFolder);
}

TEST_F (MainMenuTest, AClickOnTheButtonOpensTheMenu)
{
    mainMenu.setBounds (100, 100, 16, 16);
    // The component is put on the desktop so a click can open a real popup.
    mainMenu.addToDesktop (0);
    mainMenu.setVisible (true);
    EXPECT_EQ (mainMenu.menuButton.getBounds(), mainMenu.getLocalBounds());
    EXPECT_EQ (mainMenu.menuButton.getTooltip(), "MAIN MENU :  Click to open the main menu.");

    menutest::click (mainMenu.menuButton);
    // closeOpenMenus returns true only when a popup was open, so this both proves the click opened
    // the menu and closes the menu before TearDown.
    EXPECT_TRUE (menutest::closeOpenMenus()) << "a popup menu was open";
    mainMenu.removeFromDesktop();
}

TEST_F (MainMenuTest, MenuIconIsBrighterOnlyUnderTheMouse)
{
    MenuButton& button = mainMenu.menuButton;
    mainMenu.setBounds (0, 0, 32, 32);
    // Without an icon nothing would be drawn and the pixel counts below would fail for that reason
    // alone.
    ASSERT_FALSE (button.icon.isEmpty());

    struct Case { bool over, down; juce::uint32 colour; };
    const Case cases[] = {
        { false, false, MenuButton::normalColour },
        { true, false, MenuButton::highlightedColour },
        { false, true, MenuButton::normalColour },       // pressed draws like normal
        { true, true, MenuButton::highlightedColour },
    };

    for (const auto& c : cases)
    {
        // paintButton is called directly with each highlight and press state, so no mouse events
        // are needed.
        const auto image = guitest::render (32, 32, [&] (juce::Graphics& g) { button.paintButton (g, c.over, c.down); });
        const auto wanted = juce::Colour (c.colour);
        const auto other = juce::Colour (c.colour == MenuButton::normalColour ? MenuButton::highlightedColour : MenuButton::normalColour);
        // More than 50 pixels near the wanted colour and none near the other show that only the
        // mouse-over flag picks the colour, and that pressing alone keeps the normal colour.
        EXPECT_GT (guitest::countPixelsNear (image, image.getBounds(), wanted, 2), 50) << c.over << c.down;
        EXPECT_EQ (guitest::countPixelsNear (image, image.getBounds(), other, 2), 0) << c.over << c.down;
    }
}
