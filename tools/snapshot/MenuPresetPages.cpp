// Review pictures of the header's menus and overlays: the About screen, the save window fresh,
// with its overwrite warning and with a refused name, the preset bar with its menu opened, and the main menu with its
// over-sampling choices opened. Popup menus are painted item by item through the look and feel,
// the way JUCE's menu window paints them, so no display is needed.

#include "framework/gui/AboutScreen.h"
#include "framework/gui/MainMenu.h"
#include "framework/gui/PresetControls.h"
#include "framework/gui/SavePresetWindow.h"
#include "framework/processor/ProductFolders.h"
#include "SnapshotPages.h"

namespace
{
    const juce::Colour windowColour { 0xff0f1013 };

    /** A processor whose hooks do nothing: the menus only read and write its settings. */
    struct QuietProcessor : OrvanEffectProcessor
    {
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        void prepareProcessors (juce::dsp::ProcessSpec&) override {}
        void updateProcessors() override {}
        void resetProcessors() override {}
        void processAudioBlock (juce::dsp::AudioBlock<float>&) override {}
    };

    /** A scratch folder with preset files, removed with the page. */
    struct ScratchFolder
    {
        ScratchFolder()
        {
            root = juce::File::createTempFile ("vk-snapshot-presets");
            root.createDirectory();
        }

        ~ScratchFolder() { root.deleteRecursively(); }

        juce::File add (const juce::String& relativePath)
        {
            auto file = root.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<Parameters/>");
            return file;
        }

        juce::File root;
    };

    /** Built while the product's folders point into a scratch folder, so that drawing pictures
        never reads a user's settings or presets. */
    std::unique_ptr<QuietProcessor> makeProcessor (const juce::File& scratch)
    {
        ProductFolders::redirectForTesting (scratch);
        auto processor = std::make_unique<QuietProcessor>();
        ProductFolders::redirectForTesting ({});
        return processor;
    }

    /** Paints a popup menu as JUCE's menu window lays it out: one column of items at their ideal
        sizes; a sub-menu can be shown opened beside the item that holds it. */
    struct MenuPicture
    {
        struct Row { const juce::PopupMenu::Item* item; juce::Rectangle<int> bounds; };

        static std::vector<Row> layOut (const juce::PopupMenu& menu, juce::Point<int> origin, int& width)
        {
            auto& lnf = juce::LookAndFeel::getDefaultLookAndFeel();
            std::vector<Row> rows;
            width = 0;
            auto y = origin.y;

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();
                int w = 80, h = 16;
                lnf.getIdealPopupMenuItemSize (item.text, item.isSeparator, -1, w, h);
                if (item.isSectionHeader)
                {
                    h += h / 2;
                    w += w / 4;
                }
                width = juce::jmax (width, w);
                rows.push_back ({ &item, { origin.x, y, 0, h } });
                y += h;
            }

            for (auto& row : rows)
                row.bounds.setWidth (width);

            return rows;
        }

        /** Returns the bounds of the painted menu. */
        static juce::Rectangle<int> paint (juce::Graphics& g, const juce::PopupMenu& menu, juce::Point<int> origin,
                                           const juce::String& highlightedText = {})
        {
            auto& lnf = juce::LookAndFeel::getDefaultLookAndFeel();
            int width = 0;
            const auto rows = layOut (menu, origin, width);
            const auto height = rows.empty() ? 0 : rows.back().bounds.getBottom() - origin.y;
            const juce::Rectangle<int> area (origin.x, origin.y, width, height);

            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (origin);
                g.reduceClipRegion (0, 0, width, height);
                lnf.drawPopupMenuBackground (g, width, height);
            }

            auto highlightTaken = false;
            for (const auto& row : rows)
            {
                const auto& item = *row.item;
                // only the first item of that name is under the mouse
                const auto highlighted = ! highlightTaken && item.text.isNotEmpty() && item.text == highlightedText;
                highlightTaken = highlightTaken || highlighted;
                if (item.isSectionHeader)
                    lnf.drawPopupMenuSectionHeader (g, row.bounds, item.text);
                else
                    lnf.drawPopupMenuItem (g, row.bounds, item.isSeparator, item.isEnabled,
                                           highlighted,
                                           item.isTicked, item.subMenu != nullptr, item.text, {}, nullptr, nullptr);
            }

            return area;
        }

        /** Paints the menu and, beside the item named subMenuText, that item's sub-menu. */
        static void paintWithSubMenu (juce::Graphics& g, const juce::PopupMenu& menu, juce::Point<int> origin,
                                      const juce::String& subMenuText, const juce::String& highlightedInSubMenu = {})
        {
            const auto area = paint (g, menu, origin, subMenuText);
            int width = 0;
            for (const auto& row : layOut (menu, origin, width))
                if (row.item->subMenu != nullptr && row.item->text == subMenuText)
                    paint (g, *row.item->subMenu, { area.getRight(), row.bounds.getY() }, highlightedInSubMenu);
        }
    };

    //==============================================================================
    /** The window's area below the header, where the overlays lie, with a caption strip. */
    juce::Rectangle<int> overlayArea (float scale) { return { 0, 0, juce::roundToInt (500 * scale), juce::roundToInt (615 * scale) }; }

    struct AboutPage : juce::Component
    {
        explicit AboutPage (float scale)
        {
            addAndMakeVisible (about);
            setSize (overlayArea (scale).getWidth(), overlayArea (scale).getHeight());
            about.setBounds (getLocalBounds());
        }

        AboutScreen about;
    };

    struct SavePage : juce::Component
    {
        enum class State { fresh, warned, refused };

        SavePage (float scale, State state)
        {
            for (const auto* category : { "Ambient", "Bass", "drums", "Pads" })
                scratch.root.getChildFile (category).createDirectory();
            scratch.add ("Pads/Lush Hall.twvp");

            window = std::make_unique<SavePresetWindow> (scratch.root);
            addAndMakeVisible (*window);
            setSize (overlayArea (scale).getWidth(), overlayArea (scale).getHeight());
            window->setBounds (getLocalBounds());

            window->categoryBox.setSelectedId (window->categories.indexOf ("Pads") + 1, juce::dontSendNotification);
            window->nameEditor.setText (state == State::refused ? ".." : "Lush Hall", false);
            if (state != State::fresh)
                window->savePreset();
        }

        ScratchFolder scratch;
        std::unique_ptr<SavePresetWindow> window;
    };

    /** The header strip with the preset bar and the main-menu button, and a menu opened below. */
    struct HeaderMenuPage : juce::Component
    {
        enum class Which { presetMenu, mainMenu };

        HeaderMenuPage (float s, Which which) : scale (s), shown (which)
        {
            auto factory = scratch.root.getChildFile ("Factory");
            for (const auto* name : { "Classic Keldrin", "Cathedral Down", "Glass Octaves", "Slow Bloom" })
                fixtures.add (factory.getChildFile (juce::String ("Static/") + name + ".twvp"));
            for (const auto* name : { "Drift Pad", "Sub Choir" })
                fixtures.add (factory.getChildFile (juce::String ("Moving/") + name + ".twvp"));
            fixtures.add (scratch.root.getChildFile ("User/Night Bus.twvp"));
            fixtures.add (scratch.root.getChildFile ("User/Pads/Lush Hall.twvp"));
            for (const auto& f : fixtures)
                scratch.add (f.getRelativePathFrom (scratch.root));

            processor = makeProcessor (scratch.root.getChildFile ("Product"));
            processor->lastPresetPath = fixtures[1];
            processor->factoryContent = true;
            processor->oversamplingIndex = 2;
            processor->linearPhaseOversampling = true;

            presets = std::make_unique<PresetControls> (*processor, factory, scratch.root.getChildFile ("User"));
            mainMenu = std::make_unique<MainMenu> (*processor);
            addAndMakeVisible (*presets);
            addAndMakeVisible (*mainMenu);

            setSize (juce::roundToInt (500 * scale), juce::roundToInt (420 * scale));
            presets->setBounds (juce::roundToInt (190 * scale), juce::roundToInt (15 * scale), juce::roundToInt (250 * scale), juce::roundToInt (40 * scale));
            mainMenu->setBounds (juce::roundToInt (460 * scale), juce::roundToInt (27 * scale), juce::roundToInt (16 * scale), juce::roundToInt (16 * scale));
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (windowColour);
            g.setColour (juce::Colour (0xff16181d));
            g.fillRect (0, 0, getWidth(), juce::roundToInt (70 * scale));
        }

        void paintOverChildren (juce::Graphics& g) override
        {
            // A popup opens below its button, in screen pixels that do not follow the window's scale.
            if (shown == Which::presetMenu)
                MenuPicture::paintWithSubMenu (g, presets->createPresetMenu(), presets->getBounds().getBottomLeft().translated (presets->menuButton.getX(), 0),
                                               "Static", "Cathedral Down");
            else
                MenuPicture::paintWithSubMenu (g, mainMenu->createMenu(),
                                               { juce::roundToInt (300 * scale), mainMenu->getBottom() + 2 }, "Over-Sampling", "None");
        }

        const float scale;
        const Which shown;
        ScratchFolder scratch;
        juce::Array<juce::File> fixtures;
        std::unique_ptr<QuietProcessor> processor;
        std::unique_ptr<PresetControls> presets;
        std::unique_ptr<MainMenu> mainMenu;
    };

    const SnapshotPageRegistration aboutPage { "about-screen", [] (float s) { return std::make_unique<AboutPage> (s); } };
    const SnapshotPageRegistration savePage { "save-preset", [] (float s) { return std::make_unique<SavePage> (s, SavePage::State::fresh); } };
    const SnapshotPageRegistration saveWarnedPage { "save-preset-warning", [] (float s) { return std::make_unique<SavePage> (s, SavePage::State::warned); } };
    const SnapshotPageRegistration saveRefusedPage { "save-preset-refused", [] (float s) { return std::make_unique<SavePage> (s, SavePage::State::refused); } };
    const SnapshotPageRegistration presetMenuPage { "preset-menu", [] (float s) { return std::make_unique<HeaderMenuPage> (s, HeaderMenuPage::Which::presetMenu); } };
    const SnapshotPageRegistration mainMenuPage { "main-menu", [] (float s) { return std::make_unique<HeaderMenuPage> (s, HeaderMenuPage::Which::mainMenu); } };
} // namespace
