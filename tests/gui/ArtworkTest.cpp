/*
 * Checks the embedded resources. Every SVG must decode into a drawing that stays on its declared
 * canvas and shows pixels. Icons used as outlines must give paths whose non-zero fill matches
 * their drawing. The two PNGs must decode at their design sizes with the expected opacity and
 * fade, and the embedded typeface must report its name and style and outline a glyph. One SVG
 * table feeds two parameterised suites, and the outline suite takes only the flagged rows.
 */
#include "GuiTestSupport.h"

#include "framework/gui/EmbeddedArtwork.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
    // One SVG resource: its name, which is also the test name, its bytes and length, the size its
    // root must declare, and whether widgets fill it as an outline.
    struct SvgCase
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
        bool usedAsOutline;
    };

// Stringises the resource name and pastes it into both the data symbol and its Size symbol, so
// each row names its resource only once.
#define VK_SVG(n, w, h, outline) SvgCase { #n, BinaryData::n, BinaryData::n##Size, w, h, outline }

    const SvgCase svgCases[] = {
        VK_SVG (TW_logo_svg, 95, 23, false),
        VK_SVG (TW_logo_opaque_svg, 138, 32, false),
        VK_SVG (iconModDirection_svg, 40, 40, true),
        VK_SVG (iconModOn_svg, 40, 40, true),
        VK_SVG (iconModRate_svg, 40, 40, true),
        VK_SVG (iconNext_svg, 17, 16, true),
        VK_SVG (iconPlayMode_svg, 40, 40, true),
        VK_SVG (iconPrevious_svg, 17, 16, true),
        VK_SVG (iconX_svg, 17, 21, true),
        VK_SVG (iconY_svg, 18, 21, true),
        VK_SVG (MenuButton_svg, 13, 14, true),
        VK_SVG (iconOctave1_svg, 25, 25, true),
        VK_SVG (iconOctave2_svg, 24, 25, true),
        VK_SVG (iconOctave3_svg, 25, 25, true),
        VK_SVG (ProductLogo_svg, 98, 26, false),
        VK_SVG (ProductLogo_Large_svg, 179, 51, false),
        VK_SVG (xy_texture_svg, 1344, 766, false),
    };
#undef VK_SVG

    // Called when the suite is instantiated, before any test runs.
    std::vector<SvgCase> outlineIcons()
    {
        std::vector<SvgCase> icons;
        for (const auto& c : svgCases)
            if (c.usedAsOutline)
                icons.push_back (c);
        return icons;
    }

    std::string caseName (const ::testing::TestParamInfo<SvgCase>& paramInfo) { return paramInfo.param.name; }

    class SvgResource : public ::testing::TestWithParam<SvgCase> {};
    class OutlineIcon : public ::testing::TestWithParam<SvgCase> {};
}

TEST_P (SvgResource, DecodesToADrawingThatStaysOnItsCanvas)
{
    const auto& c = GetParam();
    auto drawable = EmbeddedArtwork::createDrawable (c.data, c.size);
    ASSERT_NE (drawable, nullptr);

    const auto bounds = drawable->getDrawableBounds();
    EXPECT_FALSE (bounds.isEmpty());
    // Half a pixel of slack is allowed on each side; for example, a 40x40 icon's bounds must lie
    // within -0.5 to 40.5.
    EXPECT_TRUE (juce::Rectangle<float> (-0.5f, -0.5f, (float) c.width + 1.0f, (float) c.height + 1.0f).contains (bounds))
        << bounds.toString();

    const auto svg = juce::parseXML (juce::String::fromUTF8 (c.data, c.size));
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getIntAttribute ("width"), c.width);
    EXPECT_EQ (svg->getIntAttribute ("height"), c.height);
    // The viewBox must start at the origin with the declared size, so one drawing unit is one
    // pixel when drawn at its own size.
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 " + juce::String (c.width) + " " + juce::String (c.height));

    // Drawn at its own size, the artwork covers a visible part of its canvas.
    const auto image = guitest::render (c.width, c.height, [&] (juce::Graphics& g) { drawable->draw (g, 1.0f); });
    EXPECT_GT (guitest::countOpaquePixels (image), 0);
}

TEST_P (OutlineIcon, CoversWhatTheDrawingShows)
{
    const auto& c = GetParam();

    const auto outline = EmbeddedArtwork::createOutline (c.data, c.size);
    ASSERT_FALSE (outline.isEmpty());

    // Widgets fill the outline with the non-zero rule; parts that wind the other way
    // would vanish there while the drawing still shows them.
    constexpr int side = 80;
    const auto area = juce::Rectangle<float> ((float) side, (float) side);
    const auto drawable = EmbeddedArtwork::createDrawable (c.data, c.size);
    // Both renders use this transform, which fits the outline to the 80-pixel square with its
    // proportions kept, so the drawing and the fill land on the same pixels.
    const auto transform = outline.getTransformToScaleToFit (area, true);

    const auto filled = guitest::render (side, side, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.fillPath (outline, transform);
    });
    const auto drawn = guitest::render (side, side, [&] (juce::Graphics& g) { drawable->draw (g, 1.0f, transform); });

    int shown = 0, missing = 0, extra = 0;
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            // The thresholds differ on purpose. A pixel counts as drawn above alpha 90 but inside
            // the outline only above 127, and an extra pixel is counted only where the drawing is
            // fully transparent.
            const auto inDrawing = drawn.getPixelAt (x, y).getAlpha() > 90;
            const auto inOutline = filled.getPixelAt (x, y).getAlpha() > 127;
            shown += inDrawing ? 1 : 0;
            missing += (inDrawing && ! inOutline) ? 1 : 0;
            extra += (inOutline && drawn.getPixelAt (x, y).getAlpha() == 0) ? 1 : 0;
        }
    }

    // With a side of 80, more than 160 pixels must be drawn, fewer than one in twenty drawn pixels
    // may fall outside the outline, and no outline pixel may cover empty drawing.
    EXPECT_GT (shown, side * side / 40) << "icon too thin to read";
    EXPECT_LT (missing, shown / 20) << "outline loses parts of the drawing";
    EXPECT_EQ (extra, 0) << "outline fills what the drawing leaves open";
}

INSTANTIATE_TEST_SUITE_P (Embedded, SvgResource, ::testing::ValuesIn (svgCases), caseName);
INSTANTIATE_TEST_SUITE_P (Embedded, OutlineIcon, ::testing::ValuesIn (outlineIcons()), caseName);

TEST (PngResources, DecodeAtTheirDesignSizes)
{
    struct Case { const char* data; int size; int width, height; };
    const Case cases[] = {
        { BinaryData::vlx_background_png, BinaryData::vlx_background_pngSize, 501, 685 },
        { BinaryData::knob_shadow_png, BinaryData::knob_shadow_pngSize, 102, 102 },
    };

    for (const auto& c : cases)
    {
        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
}

TEST (PngResources, BackgroundIsOpaqueAndDarkInThePalette)
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::vlx_background_png, BinaryData::vlx_background_pngSize);
    ASSERT_TRUE (image.isValid());

    // The samples include opposite corners of the 501x685 image, (0,0) and (500,684), and each
    // sample must be fully opaque and dark.
    for (auto [x, y] : { std::pair { 0, 0 }, { 250, 200 }, { 500, 684 }, { 100, 600 }, { 400, 660 } })
    {
        const auto c = image.getPixelAt (x, y);
        EXPECT_EQ (c.getAlpha(), 255);
        EXPECT_LT (c.getPerceivedBrightness(), 0.2f) << x << "," << y;
    }
}

TEST (PngResources, KnobShadowFadesFromTheCentreToNothing)
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::knob_shadow_png, BinaryData::knob_shadow_pngSize);
    ASSERT_TRUE (image.isValid());

    // Pixel 51 is the centre of the 102-pixel image. Thirty pixels to its right, alpha must be
    // lower than at the centre but not zero. The corners and the left and top edge midpoints must
    // be fully transparent.
    const auto centre = image.getPixelAt (51, 51).getAlpha();
    const auto halfway = image.getPixelAt (51 + 30, 51).getAlpha();
    EXPECT_GT (centre, 100);
    EXPECT_LT (halfway, centre);
    EXPECT_GT (halfway, 0);

    for (auto [x, y] : { std::pair { 0, 0 }, { 101, 0 }, { 0, 101 }, { 101, 101 }, { 0, 51 }, { 51, 0 } })
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

// Beyond the name and style, one character must map to exactly one glyph with a non-empty outline,
// so the face can actually render text.
TEST (EmbeddedTypeface, IsTheCondensedMediumFace)
{
    const auto typeface = EmbeddedArtwork::createTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto Condensed");
    EXPECT_EQ (typeface->getStyle(), "Medium");

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("K", glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 1);

    juce::Path glyph;
    typeface->getOutlineForGlyph (glyphs[0], glyph);
    EXPECT_FALSE (glyph.isEmpty());
}
