/*
 * Tests BentoMenu, its items and BentoMenuAttachment: grid layout, icon insets, corner rounding,
 * selected painting, and how the attachment keeps a choice parameter and the menu in step. The
 * OctaveSelector fixture builds three items and attaches them to a minimal processor's choice
 * parameter. It flushes pending messages so the attachment's initial update has run, and only then
 * adds a HostView listener, so the counts cover only what each test does.
 */
#include "GuiTestSupport.h"

#include "framework/gui/BentoMenuAttachment.h"
#include "framework/gui/LnFHelper.h"

#include <gtest/gtest.h>

namespace
{
    juce::Path dotIcon()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        return p;
    }

    void addOctaveItems (BentoMenu& menu)
    {
        // Flags 5 round the two left corners of the first item and flags 10 the two right corners
        // of the last, as the corner test confirms.
        menu.addItem ((BentoMenuItem::RoundedCornerFlags) 5, dotIcon(), "OCTAVE DOWN");
        menu.addItem ((BentoMenuItem::RoundedCornerFlags) 0, dotIcon(), "OCTAVE DOWN & UP");
        menu.addItem ((BentoMenuItem::RoundedCornerFlags) 10, dotIcon(), "OCTAVE UP");
    }

    /** Just enough of a processor to own the octave choice, so gestures have somewhere to go. */
    class OctaveProcessor : public juce::AudioProcessor
    {
    public:
        OctaveProcessor()
        {
            // The three choices line up with the three items, and default index 1 is the middle
            // item. addParameter hands ownership of the parameter to the processor.
            addParameter (octave = new juce::AudioParameterChoice (juce::ParameterID { "8ve", 1 }, "Octave",
                                                                   juce::StringArray { "down", "down & up", "up" }, 1));
        }

        const juce::String getName() const override { return "test"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        using juce::AudioProcessor::processBlock;
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        // Non-owning pointer to the parameter the processor owns, valid for the processor's
        // lifetime.
        juce::AudioParameterChoice* octave = nullptr;
    };

    /** Records what a host would see of the parameter. */
    struct HostView : juce::AudioProcessorParameter::Listener
    {
        int valueChanges = 0, gestureStarts = 0, gestureEnds = 0;
        void parameterValueChanged (int, float) override { ++valueChanges; }
        // Begins and ends are counted apart so a test can check that one click makes exactly one
        // begin and end pair.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? gestureStarts : gestureEnds); }
    };

    class OctaveSelector : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            addOctaveItems (menu);
            menu.setIconInset (3.0f);
            menu.setBounds (0, 0, 150, 40);
            menu.onChange = [this] { ++changes; };
            // Created after the items and bounds exist, so its initial update has an item to
            // select.
            attachment = std::make_unique<BentoMenuAttachment> (*processor.octave, menu);
            guitest::dispatchPendingMessages();
            // Added last, so nothing from set-up is counted.
            processor.octave->addListener (&host);
        }

        void TearDown() override
        {
            // Removed explicitly because host is declared after processor and is therefore
            // destroyed before the parameter it listens to.
            processor.octave->removeListener (&host);
            attachment.reset();
        }

        juce::SharedResourcePointer<LnFHelper> helper;
        OctaveProcessor processor;
        BentoMenu menu;
        std::unique_ptr<BentoMenuAttachment> attachment;
        HostView host;
        int changes = 0;
    };

    // Gives each item's toggle state in order, so a test can compare all three selections at once.
    std::vector<bool> toggles (const BentoMenu& menu)
    {
        std::vector<bool> states;
        for (int i = 0; i < menu.getNumItems(); ++i)
            states.push_back (menu.getItem (i)->getToggleState());
        return states;
    }
}

TEST (BentoMenuLayout, SpreadsItemsOverTheGrid)
{
    struct Case { int width, height, rows, items; std::vector<juce::Rectangle<int>> expected; };
    // The rectangles follow a 4-pixel margin and 2-pixel gaps. At 150x40 with three columns, each
    // item is (150-8-4)/3 = 46 wide and 40-8 = 32 high, at x 4, 52 and 100. At 100x80 in a 2x2
    // grid, each is (100-8-2)/2 = 45 by (80-8-2)/2 = 35. At 5x5 the space is negative, so items
    // collapse to zero size at the margin.
    const Case cases[] = {
        { 150, 40, 1, 3, { { 4, 4, 46, 32 }, { 52, 4, 46, 32 }, { 100, 4, 46, 32 } } },
        { 100, 80, 2, 4, { { 4, 4, 45, 35 }, { 51, 4, 45, 35 }, { 4, 41, 45, 35 }, { 51, 41, 45, 35 } } },
        { 5, 5, 1, 2, { { 4, 4, 0, 0 }, { 4, 4, 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        BentoMenu menu;
        menu.rows = c.rows;
        for (int i = 0; i < c.items; ++i)
            menu.addItem (BentoMenuItem::noCorners, dotIcon(), "item");
        menu.setBounds (0, 0, c.width, c.height);

        for (int i = 0; i < c.items; ++i)
            EXPECT_EQ (menu.getItem (i)->getBounds(), c.expected[(size_t) i]) << c.width << "x" << c.height << " item " << i;
    }

    // Two items over three rows fill no whole column, so the first item keeps empty bounds.
    BentoMenu tooFewItems;
    tooFewItems.rows = 3;
    tooFewItems.addItem (BentoMenuItem::noCorners, dotIcon(), "a");
    tooFewItems.addItem (BentoMenuItem::noCorners, dotIcon(), "b");
    tooFewItems.setBounds (0, 0, 150, 90);
    EXPECT_TRUE (tooFewItems.getItem (0)->getBounds().isEmpty()) << "no whole column: nothing laid out";
}

TEST (BentoMenuItemDrawing, IconAreaShrinksByTheInsetUpToAnEighth)
{
    struct Case { float inset; float expectedHeight; float expectedWidth; };
    // For a 46x40 area, the base icon area is 23x30, centred at y 20. The inset comes off every
    // side, clamped between 0 and 30/8 = 3.75. So inset 3 gives 24x17, inset 10 is cut to 3.75 and
    // gives 22.5x15.5, and -2 counts as 0.
    const Case cases[] = { { 0.0f, 30.0f, 23.0f }, { 3.0f, 24.0f, 17.0f }, { 10.0f, 22.5f, 15.5f }, { -2.0f, 30.0f, 23.0f } };

    for (const auto& c : cases)
    {
        BentoMenuItem item (0, BentoMenuItem::noCorners, dotIcon(), "");
        item.setIconInset (c.inset);
        const auto area = item.getIconArea ({ 0.0f, 0.0f, 46.0f, 40.0f });
        EXPECT_FLOAT_EQ (area.getHeight(), c.expectedHeight) << c.inset;
        EXPECT_FLOAT_EQ (area.getWidth(), c.expectedWidth) << c.inset;
        EXPECT_FLOAT_EQ (area.getCentreY(), 5.0f + 15.0f) << c.inset;
    }
}

TEST (BentoMenuItemDrawing, OnlyFlaggedCornersAreRounded)
{
    const juce::Rectangle<float> b (0.0f, 0.0f, 46.0f, 32.0f);
    struct Case { int flags; bool topLeft, topRight, bottomLeft, bottomRight; };
    // A point 0.3 pixels in from a corner falls outside a rounded corner but inside a square one.
    const Case cases[] = { { 0, false, false, false, false }, { 5, true, false, true, false }, { 10, false, true, false, true } };

    for (const auto& c : cases)
    {
        BentoMenuItem item (0, (BentoMenuItem::RoundedCornerFlags) c.flags, dotIcon(), "");
        const auto shape = item.getShape (b);
        // a point just inside a corner is cut away only where the corner is rounded
        EXPECT_EQ (! shape.contains (0.3f, 0.3f), c.topLeft) << c.flags;
        EXPECT_EQ (! shape.contains (45.7f, 0.3f), c.topRight) << c.flags;
        EXPECT_EQ (! shape.contains (0.3f, 31.7f), c.bottomLeft) << c.flags;
        EXPECT_EQ (! shape.contains (45.7f, 31.7f), c.bottomRight) << c.flags;
    }
}

TEST (BentoMenuItemDrawing, SelectedItemIsFilledWithTheAccentAndItsIconCutsThrough)
{
    // The look-and-feel is shared, so the accent is set as the tick colour here and replaced with
    // a fixed colour at the end so later tests do not see it.
    juce::SharedResourcePointer<LnFHelper> helper;
    const auto accent = juce::Colour (0xffb3d0e4);
    helper->lnf.setColour (juce::ToggleButton::tickColourId, accent);

    BentoMenu menu;
    addOctaveItems (menu);
    menu.setBounds (0, 0, 150, 40);
    menu.selectItemFromParameter (1);

    const auto image = guitest::snapshot (menu);
    const auto selected = menu.getItem (1)->getBounds();
    const auto other = menu.getItem (0)->getBounds();
    // Each item is sampled 2 pixels inside its top-left corner for its fill and at its centre for
    // its icon dot. Selected means accent fill with a window-coloured dot; unselected means no
    // accent fill and an accent-coloured dot.
    EXPECT_EQ (image.getPixelAt (selected.getX() + 2, selected.getY() + 2).getARGB(), accent.getARGB());
    EXPECT_EQ (image.getPixelAt (selected.getCentreX(), selected.getCentreY()).getARGB(), 0xff0f1013u) << "icon in the window colour";
    EXPECT_NE (image.getPixelAt (other.getX() + 2, other.getY() + 2).getARGB(), accent.getARGB());
    EXPECT_EQ (image.getPixelAt (other.getCentreX(), other.getCentreY()).getARGB(), accent.getARGB()) << "icon in the accent";

    helper->lnf.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffec6a58));
}

// Only the initial update has run: the default index 1 is selected, onChange has not fired, and
// nothing is written back.
TEST_F (OctaveSelector, InitialUpdateSelectsTheParametersChoice)
{
    EXPECT_EQ (menu.getSelectedIndex(), 1);
    EXPECT_EQ (toggles (menu), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (processor.octave->getIndex(), 1) << "the initial update sends nothing back";
}

TEST_F (OctaveSelector, HostChangeSelectsTheItemWithoutOnChangeOrEcho)
{
    // The parameter takes normalised values, so choice index 2 is converted first. The menu
    // follows at once, before any message dispatch.
    processor.octave->setValueNotifyingHost (processor.octave->convertTo0to1 (2.0f));
    EXPECT_EQ (menu.getSelectedIndex(), 2);
    EXPECT_EQ (toggles (menu), (std::vector<bool> { false, false, true }));

    guitest::dispatchPendingMessages();
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (host.valueChanges, 1) << "only the host's own change";
    EXPECT_EQ (host.gestureStarts, 0);
    EXPECT_EQ (processor.octave->getIndex(), 2);
}

// One click must select the item, fire onChange once and reach the parameter as one begin, set and
// end gesture. Clicking the selected item again must change nothing the host can see.
TEST_F (OctaveSelector, ClickReachesTheParameterAsOneGesture)
{
    menu.getItem (0)->triggerClick();
    guitest::dispatchPendingMessages();

    EXPECT_EQ (menu.getSelectedIndex(), 0);
    EXPECT_EQ (toggles (menu), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (processor.octave->getIndex(), 0);
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_EQ (host.valueChanges, 1);

    // the selected item again: the selection stays and the host hears nothing
    menu.getItem (0)->triggerClick();
    guitest::dispatchPendingMessages();
    EXPECT_EQ (menu.getSelectedIndex(), 0);
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.valueChanges, 1);
}

// Without the attachment, a click still selects the item locally, but the parameter keeps index 1
// and the host sees no change.
TEST_F (OctaveSelector, DetachedMenuNoLongerDrivesTheParameter)
{
    attachment.reset();
    menu.getItem (2)->triggerClick();
    guitest::dispatchPendingMessages();
    EXPECT_EQ (menu.getSelectedIndex(), 2);
    EXPECT_EQ (processor.octave->getIndex(), 1);
    EXPECT_EQ (host.valueChanges, 0);
}
