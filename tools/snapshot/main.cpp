// vk-snapshot: draws the look and feel's widgets and the embedded artwork at window
// scale 0.5, 1 and 2 into PNG files, so the look can be reviewed without a host or display.
//
//   vk-snapshot [output folder]

#include "framework/gui/BentoMenu.h"
#include "framework/gui/CommonControlLookAndFeel.h"
#include "framework/gui/EmbeddedArtwork.h"
#include "framework/gui/LnFHelper.h"
#include "framework/gui/PathButton.h"
#include "framework/gui/PathComboBox.h"
#include "framework/gui/PureTextButton.h"
#include "SnapshotPages.h"

#include <BinaryData.h>

#include <iostream>

// A function-local static exists before the first registration uses it, whatever order the source
// files' static objects are built in.
std::vector<SnapshotPage>& snapshotPages()
{
    static std::vector<SnapshotPage> pages;
    return pages;
}

namespace
{
    const juce::Colour effectAccent { 0xffb3d0e4 };

    juce::Path outlineOf (const char* data, int size)
    {
        return EmbeddedArtwork::createOutline (data, size);
    }

    /** Paints a caption above whatever sits below it. */
    struct Caption : juce::Component
    {
        // The font is 0.8 of the caption's height. The gallery gives captions 12 units, which is a
        // 9.6 px font at scale 1.
        explicit Caption (juce::String t) : text (std::move (t)) {}
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colour (0x9994a1ad));
            g.setFont (juce::Font ((float) getHeight() * 0.8f));
            g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
        }
        juce::String text;
    };

    /** Runs a look-and-feel routine that has no widget of its own (popup items, tooltips). */
    struct Painter : juce::Component
    {
        // The routine receives the component so it can size its drawing to the current bounds.
        explicit Painter (std::function<void (juce::Graphics&, juce::Component&)> f) : paintRoutine (std::move (f)) {}
        void paint (juce::Graphics& g) override { paintRoutine (g, *this); }
        std::function<void (juce::Graphics&, juce::Component&)> paintRoutine;
    };

    /** The widgets of the window's drawing style, laid out on a grid of design units. */
    class WidgetGallery : public juce::Component
    {
    public:
        // add() records each widget in children in call order, and resized() gives the n-th child
        // the n-th cell. Adding, removing or reordering widgets here needs the cell table changed
        // to match.
        WidgetGallery (OrvanLookAndFeel& mainLnf, CommonControlLookAndFeel& stripLnf, float s)
            : lnf (mainLnf), scale (s)
        {
            background = juce::ImageCache::getFromMemory (BinaryData::vlx_background_png, BinaryData::vlx_background_pngSize);

            struct KnobSettings { double lo, hi, value; bool enabled; const char* label; };
            for (const auto& k : { KnobSettings { 0, 1, 0.65, true, "knob" }, KnobSettings { -1, 1, 0.5, true, "bipolar +" },
                                   KnobSettings { -1, 1, -0.5, true, "bipolar -" }, KnobSettings { 0, 1, 0.65, false, "disabled" } })
            {
                auto* knob = sliders.add (new juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox));
                knob->setRange (k.lo, k.hi);
                knob->setValue (k.value, juce::dontSendNotification);
                // For bipolar knobs the arc runs from 1.25π to 2.75π, a span of 1.5π whose
                // midpoint, 2π, points straight up. This puts 0 of the -1 to 1 range at the top.
                if (k.lo < 0)
                    knob->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
                knob->setEnabled (k.enabled);
                add (knob, k.label);
            }

            // Their captions read "bar -1.0", "bar 0.0" and "bar 0.6", with one decimal place.
            for (const auto value : { -1.0, 0.0, 0.6 })
            {
                auto* bar = sliders.add (new juce::Slider (juce::Slider::RotaryHorizontalDrag, juce::Slider::NoTextBox));
                bar->setRange (-1.0, 1.0);
                bar->setValue (value, juce::dontSendNotification);
                add (bar, "bar " + juce::String (value, 1));
            }

            for (const auto on : { false, true })
            {
                auto* toggle = buttons.add (new juce::ToggleButton());
                toggle->setToggleState (on, juce::dontSendNotification);
                add (toggle, on ? "on" : "off");
            }

            auto* text = buttons.add (new juce::TextButton ("SAVE"));
            add (text, "text button");
            auto* pure = buttons.add (new PureTextButton ("Classic Keldrin"));
            add (pure, "pure text");

            combo.addItemList ({ "Factory", "User" }, 1);
            combo.setSelectedId (1, juce::dontSendNotification);
            add (&combo, "combo box");

            editor.setText ("My Preset");
            add (&editor, "text editor");

            const std::pair<const char*, int> icons[] = {
                { BinaryData::iconPrevious_svg, BinaryData::iconPrevious_svgSize }, { BinaryData::iconNext_svg, BinaryData::iconNext_svgSize },
                { BinaryData::iconModOn_svg, BinaryData::iconModOn_svgSize }, { BinaryData::MenuButton_svg, BinaryData::MenuButton_svgSize } };
            for (const auto& [data, size] : icons)
            {
                auto* b = pathButtons.add (new PathButton());
                b->setFontHeight (15.0f * scale);
                b->setMargins (4.0f, 4.0f, 4.0f, 4.0f);
                b->setPath (outlineOf (data, size));
                add (b, "path button");
            }
            // Only the last path button, the one with the menu-button icon, is shown toggled on
            // with the accent colour.
            pathButtons.getLast()->setToggleState (true, juce::dontSendNotification);
            pathButtons.getLast()->onColour = effectAccent;

            const std::pair<const char*, int> comboIcons[] = {
                { BinaryData::iconModDirection_svg, BinaryData::iconModDirection_svgSize },
                { BinaryData::iconModRate_svg, BinaryData::iconModRate_svgSize },
                { BinaryData::iconPlayMode_svg, BinaryData::iconPlayMode_svgSize } };
            // comboTexts[i] goes with comboIcons[i]. The loop bound of 3 covers both arrays.
            const char* comboTexts[] = { "Forward", "1/4", "Path" };
            for (int i = 0; i < 3; ++i)
            {
                auto* c = pathCombos.add (new PathComboBox());
                c->setFontHeight (15.0f * scale);
                c->setPath (outlineOf (comboIcons[i].first, comboIcons[i].second));
                c->textColours[0] = juce::Colour (0x66b3d0e4);
                c->textColours[1] = juce::Colour (0x99b3d0e4);
                c->addItem (comboTexts[i], 1);
                c->setSelectedId (1, juce::dontSendNotification);
                add (c, "path combo");
            }

            bento.addItem ((BentoMenuItem::RoundedCornerFlags) 5, outlineOf (BinaryData::iconOctave3_svg, BinaryData::iconOctave3_svgSize), "OCTAVE DOWN");
            bento.addItem ((BentoMenuItem::RoundedCornerFlags) 0, outlineOf (BinaryData::iconOctave2_svg, BinaryData::iconOctave2_svgSize), "OCTAVE DOWN & UP");
            bento.addItem ((BentoMenuItem::RoundedCornerFlags) 10, outlineOf (BinaryData::iconOctave1_svg, BinaryData::iconOctave1_svgSize), "OCTAVE UP");
            bento.setIconInset (3.0f);
            bento.selectItemFromParameter (1);
            add (&bento, "octave selector");

            // These two sliders use the strip's look and feel rather than the main one, and the
            // destructor detaches it again.
            for (const auto style : { juce::Slider::RotaryVerticalDrag, juce::Slider::RotaryHorizontalDrag })
            {
                auto* s2 = sliders.add (new juce::Slider (style, juce::Slider::NoTextBox));
                s2->setLookAndFeel (&stripLnf);
                s2->setRange (0.0, 1.0);
                s2->setValue (0.7, juce::dontSendNotification);
                add (s2, style == juce::Slider::RotaryVerticalDrag ? "mix knob" : "gain marker");
            }

            // The painter splits its height into four equal rows. They show a ticked "2x", a
            // highlighted "Oversampling" with a sub-menu arrow, a separator, and a disabled
            // "Inactive". Its 104-unit cell gives rows 26 px tall at scale 1.
            auto* popup = painters.add (new Painter ([this] (juce::Graphics& g, juce::Component& c)
            {
                g.fillAll (lnf.findColour (juce::PopupMenu::backgroundColourId));
                const auto rowH = c.getHeight() / 4;
                lnf.drawPopupMenuItem (g, { 0, 0, c.getWidth(), rowH }, false, true, false, true, false, "2x", {}, nullptr, nullptr);
                lnf.drawPopupMenuItem (g, { 0, rowH, c.getWidth(), rowH }, false, true, true, false, true, "Oversampling", "", nullptr, nullptr);
                lnf.drawPopupMenuItem (g, { 0, 2 * rowH, c.getWidth(), rowH }, true, true, false, false, false, {}, {}, nullptr, nullptr);
                lnf.drawPopupMenuItem (g, { 0, 3 * rowH, c.getWidth(), rowH }, false, false, false, false, false, "Inactive", {}, nullptr, nullptr);
            }));
            add (popup, "popup menu");

            // The tooltip's size does not come from its cell. resized() asks the look and feel for
            // it.
            auto* tip = painters.add (new Painter ([this] (juce::Graphics& g, juce::Component& c)
            {
                lnf.drawTooltip (g, tipText, c.getWidth(), c.getHeight());
            }));
            add (tip, "tooltip");

            setSize (juce::roundToInt (500 * scale), juce::roundToInt (685 * scale));
        }

        // Clears the look and feel on every slider, including the two that use the strip's look
        // and feel, before the sliders are destroyed.
        ~WidgetGallery() override
        {
            for (auto* s : sliders)
                s->setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            // The background colour sits under the picture, and the picture is stretched over the
            // whole gallery.
            g.fillAll (lnf.findColour (juce::ResizableWindow::backgroundColourId));
            g.drawImage (background, getLocalBounds().toFloat());
        }

        void resized() override
        {
            // Sizes are design units, as the editor's panels use them.
            const auto u = [this] (float v) { return juce::roundToInt (v * scale); };
            // There are 25 cells for the 25 children, in add() order: 4 knobs, 3 bars, 2 toggles,
            // the text and pure-text buttons, the combo box and text editor, 4 path buttons, 3
            // path combos, the octave selector, the mix knob and gain marker, the popup, and the
            // tooltip.
            struct Cell { int x, y, w, h; };
            const Cell cells[] = {
                { 20, 40, 70, 70 }, { 110, 40, 70, 70 }, { 200, 40, 70, 70 }, { 290, 40, 70, 70 },
                { 20, 140, 150, 40 }, { 180, 140, 150, 40 }, { 340, 140, 150, 40 },
                { 20, 210, 40, 40 }, { 80, 210, 40, 40 }, { 140, 210, 90, 30 }, { 250, 210, 110, 30 },
                { 20, 280, 150, 30 }, { 190, 280, 150, 30 },
                { 20, 340, 40, 40 }, { 80, 340, 40, 40 }, { 140, 340, 40, 40 }, { 200, 340, 40, 40 },
                { 260, 330, 60, 60 }, { 330, 330, 60, 60 }, { 400, 330, 60, 60 },
                { 20, 420, 150, 40 },
                { 200, 420, 50, 50 }, { 270, 430, 120, 20 },
                { 20, 500, 200, 104 },
                { 240, 500, 0, 0 },
            };

            // Both bounds are checked, so any children beyond the table's length are left unplaced
            // instead of reading past the cells array.
            for (int i = 0; i < children.size() && i < (int) std::size (cells); ++i)
            {
                auto c = cells[i];
                auto* child = children[i];
                // The tooltip is found as the last painter. It is placed at the same design
                // position as its zero-sized cell but takes the pixel size that getTooltipBounds
                // reports for tipText.
                if (child == painters.getLast())
                {
                    const auto tipBounds = lnf.getTooltipBounds (tipText, { 0, 0 }, { 0, 0, 10000, 10000 });
                    child->setBounds (u (240), u (500), tipBounds.getWidth(), tipBounds.getHeight());
                }
                else
                {
                    child->setBounds (u ((float) c.x), u ((float) c.y), u ((float) c.w), u ((float) c.h));
                }
                // Each caption sits 14 units above its widget, is 12 units tall, and is at least
                // 90 units wide. A 40-unit toggle at scale 1 therefore gets a 90 px caption whose
                // top is 14 px above the toggle's.
                captions[i]->setBounds (child->getX(), child->getY() - u (14), juce::jmax (child->getWidth(), u (90)), u (12));
            }
        }

    private:
        // captions and children grow together, so captions[i] always belongs to children[i].
        void add (juce::Component* c, const juce::String& caption)
        {
            children.add (c);
            addAndMakeVisible (c);
            addAndMakeVisible (captions.add (new Caption (caption)));
        }

        // This is a reference, so main must keep the look and feel alive for as long as any
        // gallery exists.
        OrvanLookAndFeel& lnf;
        const float scale;
        const juce::String tipText { "MIX :  Controls the blend between the input signal and the output signal." };
        juce::Image background;
        juce::OwnedArray<juce::Slider> sliders;
        juce::OwnedArray<juce::Button> buttons;
        juce::OwnedArray<PathButton> pathButtons;
        juce::OwnedArray<PathComboBox> pathCombos;
        juce::OwnedArray<Painter> painters;
        juce::OwnedArray<Caption> captions;
        // These pointers do not own anything. Every child is owned by one of the arrays or members
        // below.
        juce::Array<juce::Component*> children;
        juce::ComboBox combo;
        juce::TextEditor editor;
        BentoMenu bento;
    };

    /** Every piece of artwork: drawables in their own colours, outline icons filled as the widgets fill them. */
    class ArtworkGallery : public juce::Component
    {
    public:
        explicit ArtworkGallery (float s) : scale (s)
        {
            background = juce::ImageCache::getFromMemory (BinaryData::vlx_background_png, BinaryData::vlx_background_pngSize);
            shadow = juce::ImageCache::getFromMemory (BinaryData::knob_shadow_png, BinaryData::knob_shadow_pngSize);
            // The gallery is twice the window's design width. The left half shows the window
            // background, and the pad, logos and icons are drawn over it and to its right.
            setSize (juce::roundToInt (1000 * scale), juce::roundToInt (685 * scale));
        }

        void paint (juce::Graphics& g) override
        {
            const auto s = scale;
            g.fillAll (juce::Colour (0xff0f1013));
            g.drawImage (background, juce::Rectangle<float> (0, 0, 501 * s, 685 * s));

            // the pad texture in a pad-sized box
            const auto pad = juce::Rectangle<float> (520 * s, 20 * s, 460 * s, 262 * s);
            // createDrawable can return null, and a piece of artwork that fails to load is simply
            // left out of the picture.
            if (auto texture = EmbeddedArtwork::createDrawable (BinaryData::xy_texture_svg, BinaryData::xy_texture_svgSize))
                texture->drawWithin (g, pad, juce::RectanglePlacement::stretchToFit, 1.0f);
            if (auto watermark = EmbeddedArtwork::createDrawable (BinaryData::TW_logo_svg, BinaryData::TW_logo_svgSize))
                watermark->drawWithin (g, juce::Rectangle<float> (95 * s, 23 * s).withCentre (pad.getCentre()),
                                       juce::RectanglePlacement::centred, 1.0f);

            // Positions and sizes are in design units and are multiplied by s when drawn.
            struct Logo { const char* data; int size; float x, y, w, h; };
            const Logo logos[] = {
                { BinaryData::ProductLogo_svg, BinaryData::ProductLogo_svgSize, 66, 20, 98, 26 },
                { BinaryData::ProductLogo_Large_svg, BinaryData::ProductLogo_Large_svgSize, 520, 300, 179, 51 },
                { BinaryData::TW_logo_opaque_svg, BinaryData::TW_logo_opaque_svgSize, 720, 310, 138, 32 },
            };
            for (const auto& l : logos)
                if (auto d = EmbeddedArtwork::createDrawable (l.data, l.size))
                    d->drawWithin (g, { l.x * s, l.y * s, l.w * s, l.h * s }, juce::RectanglePlacement::centred, 1.0f);

            g.drawImage (shadow, juce::Rectangle<float> (60 * s, 470 * s, 102 * s, 102 * s));

            struct Icon { const char* data; int size; };
            const Icon icons[] = {
                { BinaryData::iconPrevious_svg, BinaryData::iconPrevious_svgSize }, { BinaryData::iconNext_svg, BinaryData::iconNext_svgSize },
                { BinaryData::MenuButton_svg, BinaryData::MenuButton_svgSize }, { BinaryData::iconX_svg, BinaryData::iconX_svgSize },
                { BinaryData::iconY_svg, BinaryData::iconY_svgSize }, { BinaryData::iconModOn_svg, BinaryData::iconModOn_svgSize },
                { BinaryData::iconModRate_svg, BinaryData::iconModRate_svgSize }, { BinaryData::iconModDirection_svg, BinaryData::iconModDirection_svgSize },
                { BinaryData::iconPlayMode_svg, BinaryData::iconPlayMode_svgSize }, { BinaryData::iconOctave3_svg, BinaryData::iconOctave3_svgSize },
                { BinaryData::iconOctave2_svg, BinaryData::iconOctave2_svgSize }, { BinaryData::iconOctave1_svg, BinaryData::iconOctave1_svgSize },
            };

            // each icon as an outline at 15, 24 and 40 px, and as its own drawing
            float y = 380 * s;
            // An icon whose box would pass x = 990 wraps to x = 520 on a new line, px + 8 lower.
            // At 40 px the step is 48, so the tenth icon (x = 952) wraps: nine on one line, three
            // on the next. At 15 and 24 px all twelve fit on one line.
            for (const auto px : { 15.0f, 24.0f, 40.0f })
            {
                float x = 520 * s;
                for (const auto& icon : icons)
                {
                    if (x + px * s > 990 * s)
                    {
                        x = 520 * s;
                        y += (px + 8) * s;
                    }
                    const auto box = juce::Rectangle<float> (x, y, px * s, px * s);
                    g.setColour (juce::Colour (0xff94a1ad));
                    g.fillPath (fitPathInto (outlineOf (icon.data, icon.size), box));
                    x += (px + 8) * s;
                }
                // After each size's lines, y moves down a further px + 14 before the next size
                // begins.
                y += (px + 14) * s;
            }

            // The drawings row uses 30-unit boxes on a 36-unit step, so twelve icons end at 952
            // and no wrapping is needed.
            float x = 520 * s;
            for (const auto& icon : icons)
            {
                const auto box = juce::Rectangle<float> (x, y, 30 * s, 30 * s);
                // The dark square behind each drawing shows the drawing's extent against the
                // background.
                g.setColour (juce::Colour (0xff3a3f48));
                g.fillRect (box);
                if (auto d = EmbeddedArtwork::createDrawable (icon.data, icon.size))
                    d->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
                x += 36 * s;
            }
        }

    private:
        const float scale;
        juce::Image background, shadow;
    };

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        // A JUCE FileOutputStream opened on an existing file writes from its end, so the old
        // picture is deleted first. Without this, a second run would append to the previous PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // Returns false if the file could not be opened or the encoder failed. main treats either
        // case as fatal.
        return out.openedOk() && png.writeImageToStream (image, out);
    }
}

int main (int argc, char** argv)
{
    // Holds JUCE's GUI setup for the whole run, which creating components, fonts and images needs.
    juce::ScopedJuceInitialiser_GUI juceGui;

    // A relative argument is resolved against the current directory. With no argument, pictures go
    // into the current directory itself.
    const auto outDir = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory();
    // The result is not checked here. A folder that cannot be made shows up as the first write
    // failure.
    outDir.createDirectory();

    // the window's smallest, design and largest sizes
    const float scales[] = { 0.5f, 1.0f, 2.0f };
    int written = 0;
    {
        // The shared helper is held for the whole block, so every gallery and page made inside
        // sees one look and feel, with the accents and scale set below.
        juce::SharedResourcePointer<LnFHelper> helper;
        // the effect's accents, as its editor lays them over the base palette
        helper->lnf.setColour (juce::Slider::rotarySliderFillColourId, effectAccent);
        helper->lnf.setColour (juce::ToggleButton::tickColourId, effectAccent);
        // The highlighted menu background is the dark base moved 10% toward the accent.
        helper->lnf.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff16171a).interpolatedWith (effectAccent, 0.1f));
        helper->lnf.setColour (juce::PopupMenu::highlightedTextColourId, effectAccent);

        CommonControlLookAndFeel strip;
        strip.setColour (juce::Slider::thumbColourId, effectAccent);

        for (const auto scale : scales)
        {
            // Both looks and feels get the scale before any component of that scale is built,
            // because the widgets read it when they size and paint.
            helper->lnf.scale = scale;
            strip.scale = scale;
            // The suffix is "@0.5x.png" for 0.5, "@1x.png" for 1 and "@2x.png" for 2. Scales below
            // 1 keep one decimal place, and the others are written as whole numbers.
            const auto suffix = juce::String ("@") + (scale < 1.0f ? juce::String (scale, 1) : juce::String ((int) scale)) + "x.png";

            // The galleries are rebuilt for each scale and destroyed at the end of the iteration,
            // before the scale changes again.
            WidgetGallery widgets (helper->lnf, strip, scale);
            ArtworkGallery artwork (scale);

            for (auto [component, name] : { std::pair<juce::Component*, const char*> { &widgets, "widgets" }, { &artwork, "artwork" } })
            {
                // The component's size already includes the scale, so the snapshot is taken at
                // 1:1. A page at scale 2 comes out at twice the pixels of scale 1.
                const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
                const auto file = outDir.getChildFile (name + suffix);
                if (! writePng (image, file))
                {
                    std::cerr << "could not write " << file.getFullPathName() << "\n";
                    // The first failure ends the run with status 1. Leaving the block still
                    // destroys the components and the helper in order.
                    return 1;
                }
                std::cout << file.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight() << "\n";
                ++written;
            }

            // the window's panels, each registered beside its own code
            for (const auto& page : snapshotPages())
            {
                // Each page is built fresh for this scale and destroyed at the end of the
                // iteration. Pages are visited in registration order.
                auto component = page.create (scale);
                // A null page, or one with zero width or height, fails the run rather than
                // producing an empty file.
                if (component == nullptr || component->getWidth() <= 0 || component->getHeight() <= 0)
                {
                    std::cerr << "page " << page.name << " made nothing to draw\n";
                    return 1;
                }
                const auto image = component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
                const auto file = outDir.getChildFile (page.name + suffix);
                if (! writePng (image, file))
                {
                    std::cerr << "could not write " << file.getFullPathName() << "\n";
                    return 1;
                }
                std::cout << file.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight() << "\n";
                ++written;
            }
        }
    }

    // The expected count is each scale times the two galleries plus every registered page. With 10
    // pages that is 3 × 12 = 36 files.
    return written == (int) std::size (scales) * (2 + (int) snapshotPages().size()) ? 0 : 1;
}
