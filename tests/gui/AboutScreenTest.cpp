/*
 * Tests the about overlay: the format word for each wrapper type, the two-line credits, the label
 * and logo layout at two scales, hiding on any click, and painting. The fixture keeps one
 * AboutScreen alongside the shared look-and-feel helper. Layout and paint tests set its bounds,
 * snapshot it, and locate drawn pixels with inkBounds.
 */
#include "GuiTestSupport.h"
#include "MenuTestSupport.h"

#include "framework/gui/AboutScreen.h"
#include "framework/gui/LnFHelper.h"

#include <gtest/gtest.h>

namespace
{
    class AboutScreenTest : public ::testing::Test
    {
    protected:
        // Declared before the screen, so the shared look-and-feel is created first and destroyed
        // last.
        juce::SharedResourcePointer<LnFHelper> lnf;
        AboutScreen about;
    };

    // The smallest rectangle of the area that holds every pixel other than the background.
    juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area)
    {
        const juce::Colour background (0xff0f1013);
        juce::Rectangle<int> ink;
        // Clipping first keeps getPixelAt inside the image even when a caller's box, expanded by
        // 20, reaches past an edge.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != background)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink;
    }
}

// Any wrapper type without its own word, like the bare test binary, yields " ERROR".
TEST_F (AboutScreenTest, VersionLineNamesTheFormatItRunsAs)
{
    // a test binary runs outside any plug-in wrapper
    EXPECT_EQ (about.versionLabel.getText(), "Version 1.0.0 ERROR");

    struct Case { juce::AudioProcessor::WrapperType type; const char* word; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, " vst3" }, { juce::AudioProcessor::wrapperType_AudioUnit, " au" },
        { juce::AudioProcessor::wrapperType_AAX, " aax" }, { juce::AudioProcessor::wrapperType_Standalone, " sa" },
        { juce::AudioProcessor::wrapperType_VST, " ERROR" }, { juce::AudioProcessor::wrapperType_LV2, " ERROR" },
        { juce::AudioProcessor::wrapperType_Undefined, " ERROR" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AboutScreen::formatWordFor (c.type), c.word);
}

TEST_F (AboutScreenTest, CreditsAreTwoCentredLinesAndNameNoPerson)
{
    // Split into lines, the credits must be exactly two, and the version label's text colour is
    // pinned to one exact ARGB value.
    const auto lines = juce::StringArray::fromLines (about.creditsLabel.getText());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].contains ("Tarnwick"));
    EXPECT_TRUE (lines[1].containsIgnoreCase ("interface"));
    EXPECT_EQ (about.creditsLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (about.versionLabel.findColour (juce::Label::textColourId), juce::Colour (0xff94a1ad));
}

TEST_F (AboutScreenTest, LayoutFollowsTheScale)
{
    ASSERT_NE (about.largeLogo, nullptr);
    ASSERT_NE (about.makerLogo, nullptr);
    // The value 51 matches the height of the large logo artwork's declared canvas in the artwork
    // tests.
    EXPECT_FLOAT_EQ (about.largeLogoHeight, 51.0f) << "the artwork's frame, not its shapes' extent";

    struct Case { int w, h; juce::Rectangle<int> version, credits; float versionFont, creditsFont;
                  juce::Rectangle<float> largeLogo; juce::Rectangle<float> makerBox; };
    // The 1000x1230 row is the 500x615 row doubled, except where rounding intervenes: version y
    // 369 against 184, and credits y 475 against 238.
    const Case cases[] = {
        // at scale 1 the rows start on half pixels (184.5, 237.5) and round to even
        { 500, 615, { 37, 184, 426, 23 }, { 37, 238, 426, 38 }, 21.0f, 17.0f, { 160.5f, 113.5f, 179.0f, 51.0f }, { 203.5f, 531.5f, 93.0f, 22.0f } },
        { 1000, 1230, { 74, 369, 852, 46 }, { 74, 475, 852, 76 }, 42.0f, 34.0f, { 321.0f, 227.0f, 358.0f, 102.0f }, { 407.0f, 1063.0f, 186.0f, 44.0f } },
    };

    for (const auto& c : cases)
    {
        about.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (about.versionLabel.getBounds(), c.version) << c.w;
        EXPECT_EQ (about.creditsLabel.getBounds(), c.credits) << c.w;
        EXPECT_FLOAT_EQ (about.versionLabel.getFont().getHeight(), c.versionFont);
        EXPECT_FLOAT_EQ (about.creditsLabel.getFont().getHeight(), c.creditsFont);

        // The artwork's frame (its view box) fills the box; the painted shapes sit inside the
        // frame where the artwork puts them, so they land where the frame's fit takes them.
        const auto image = guitest::snapshot (about);
        for (const auto& [logo, box, what] : { std::tuple { about.largeLogo.get(), c.largeLogo, "large logo" },
                                               std::tuple { about.makerLogo.get(), c.makerBox, "maker logo" } })
        {
            const auto* composite = dynamic_cast<const juce::DrawableComposite*> (logo);
            ASSERT_NE (composite, nullptr);
            // The centred placement scales the composite's content area uniformly into the box.
            // Applying the same transform to the shapes' bounds predicts where ink should fall.
            const auto frameToBox = juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (composite->getContentArea(), box);
            const auto expectedInk = logo->getDrawableBounds().transformedBy (frameToBox);

            // Searching 20 pixels beyond the box catches drawing that spills out, which the
            // 1-pixel containment check then rejects. The 1.5-pixel tolerances absorb
            // anti-aliasing.
            const auto ink = inkBounds (image, box.expanded (20.0f).getSmallestIntegerContainer()).toFloat();
            ASSERT_FALSE (ink.isEmpty()) << what;
            EXPECT_TRUE (box.expanded (1.0f).contains (ink)) << what << " " << ink.toString() << " outside " << box.toString();
            EXPECT_NEAR (ink.getX(), expectedInk.getX(), 1.5f) << what;
            EXPECT_NEAR (ink.getY(), expectedInk.getY(), 1.5f) << what;
            EXPECT_NEAR (ink.getRight(), expectedInk.getRight(), 1.5f) << what;
            EXPECT_NEAR (ink.getBottom(), expectedInk.getBottom(), 1.5f) << what;
        }
    }
}

// Each point must hit the screen itself rather than a child, so labels and logos must not take the
// mouse. The screen is shown again before each case because every click hides it.
TEST_F (AboutScreenTest, AnyClickHidesIt)
{
    about.setBounds (0, 0, 500, 615);

    struct Case { const char* where; juce::Point<int> point; };
    const Case cases[] = {
        { "version text", about.versionLabel.getBounds().getCentre() },
        { "credits", about.creditsLabel.getBounds().getCentre() },
        { "large logo", { 250, 139 } },
        { "maker logo", { 250, 542 } },
        { "empty background", { 10, 600 } },
    };

    for (const auto& c : cases)
    {
        about.setVisible (true);
        // the window delivers a click to whatever component lies under the pointer
        auto* target = about.getComponentAt (c.point);
        ASSERT_EQ (target, &about) << c.where << " must let the click through";
        menutest::click (*target, c.point.toFloat());
        EXPECT_FALSE (about.isVisible()) << c.where;
    }
}

TEST_F (AboutScreenTest, PaintsItsBackgroundAndLogos)
{
    about.setBounds (0, 0, 500, 615);
    const auto image = guitest::snapshot (about);
    // The top 60 rows, 30000 pixels, must be nearly all exact background, while each logo box must
    // contain some pixel that differs from it.
    EXPECT_GT (guitest::countPixelsNear (image, { 0, 0, 500, 60 }, juce::Colour (0xff0f1013), 0), 29000);
    EXPECT_LT (guitest::countPixelsNear (image, { 160, 113, 180, 52 }, juce::Colour (0xff0f1013), 0), 180 * 52) << "large logo drawn";
    EXPECT_LT (guitest::countPixelsNear (image, { 203, 531, 94, 23 }, juce::Colour (0xff0f1013), 0), 94 * 23) << "maker logo drawn";
}
