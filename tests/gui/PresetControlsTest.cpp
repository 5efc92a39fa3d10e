/*
 * Tests the preset bar against real preset files written into a temporary folder that holds
 * Factory and User roots. It checks how the bar scans a root into categories, counts, files and
 * names; how its menu is laid out and ticks the current preset; how choosing, reloading, the arrow
 * buttons and setLoadedPreset move between presets; and how the bar lays itself out. Each preset
 * is marked by its "mix" value and written by a separate TestEffect, so a load shows up as a
 * change in the fixture processor's "mix".
 */
#include "GuiTestSupport.h"
#include "MenuTestSupport.h"

#include "framework/TestEffect.h"
#include "framework/gui/LnFHelper.h"
#include "framework/gui/PresetControls.h"

#include <gtest/gtest.h>

namespace
{
    float mixOf (OrvanEffectProcessor& p) { return p.valueTreeState.getRawParameterValue ("mix")->load(); }

    /** Writes a real preset whose "mix" tells it apart from the others. */
    void writePreset (const juce::File& file, float mix)
    {
        // A separate processor writes the file, so writing a preset never changes the processor
        // under test.
        TestEffect author;
        setRawParameter (author, "mix", mix);
        // The parent folder is created first so nested paths such as Pads/x.twvp can be written.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (author.getStateAsXml()->writeTo (file));
    }

    class PresetControlsTest : public ::testing::Test
    {
    protected:
        // Any menu left open is closed so it cannot carry over into the next test.
        void TearDown() override { menutest::closeOpenMenus(); }

        juce::File factoryRoot() const { return temp.root.getChildFile ("Factory"); }
        juce::File userRoot() const { return temp.root.getChildFile ("User"); }

        std::unique_ptr<PresetControls> makeBar()
        {
            // The bar reads the folders when it is built, so tests that change files on disk build
            // a new bar afterwards.
            auto bar = std::make_unique<PresetControls> (processor, factoryRoot(), userRoot());
            bar->setBounds (0, 0, 250, 40);
            return bar;
        }

        // A factory folder with the presets A, C, b at the top (case-sensitive order) and Pads/x.
        void writeSmallFactory()
        {
            // Each file gets its own mix value; b is 12 even though it sorts after C.
            writePreset (factoryRoot().getChildFile ("A.twvp"), 11.0f);
            writePreset (factoryRoot().getChildFile ("b.twvp"), 12.0f);
            writePreset (factoryRoot().getChildFile ("C.twvp"), 13.0f);
            writePreset (factoryRoot().getChildFile ("Pads/x.twvp"), 14.0f);
        }

        juce::SharedResourcePointer<LnFHelper> lnf;
        menutest::TempFolder temp;
        TestEffect processor;
    };
}

TEST_F (PresetControlsTest, ScansTopFilesAndDirectSubFoldersByTheNameRules)
{
    // The list mixes valid presets, a hidden file, numbered names, extension case variants, files
    // that do not end in .twvp, and presets nested one and two folders deep.
    for (const auto* name : { "A.twvp", "b.twvp", "C.twvp", ".hidden.twvp", "Preset 10.twvp", "Preset 2.twvp",
                              "A.TWVP.twvp", "Warm.TWVP", "Warm.twvp.bak", "notes.txt",
                              "Pads/x.twvp", "Pads/Deeper/never.twvp", "ambient.old/y.twvp", "Deep/Deeper/z.twvp" })
        temp.file ("Factory/" + juce::String (name));
    temp.folder ("Factory/Empty");

    const auto bar = makeBar();

    // the top category: hidden files count, code-point order ("10" before "2", capitals before
    // small letters), the name cut at the first ".twvp" in any case
    ASSERT_GE (bar->factoryCategories.size(), 1);
    EXPECT_EQ (bar->factoryCategories[0], "top");
    // Eight top-level files end in .twvp in any case; "Warm.twvp.bak" and "notes.txt" do not, so
    // they are left out.
    EXPECT_EQ (bar->factoryCounts[0], 8);
    juce::StringArray top;
    for (int i = 0; i < 8; ++i)
        top.add (bar->factoryNames[i]);
    EXPECT_EQ (top, juce::StringArray ({ ".hidden", "A", "A", "C", "Preset 10", "Preset 2", "Warm", "b" }));
    EXPECT_EQ (bar->factoryFiles[1].getFileName(), "A.TWVP.twvp");
    // Both names are "A", and the full file names decide the order by code point: "A.TWVP.twvp"
    // comes before "A.twvp" because 'T' is below 't'.
    EXPECT_EQ (bar->factoryFiles[2].getFileName(), "A.twvp");

    // sub-folders with presets, by their full names, one level deep; their order is the file
    // system's, so compare them as a set
    ASSERT_EQ (bar->factoryCategories.size(), 3) << bar->factoryCategories.joinIntoString ("|");
    juce::StringArray further { bar->factoryCategories[1], bar->factoryCategories[2] };
    further.sort (false);
    EXPECT_EQ (further, juce::StringArray ({ "Pads", "ambient.old" }));
    EXPECT_EQ (bar->factoryCounts[1] + bar->factoryCounts[2], 2);
    // The 10 files are the 8 at the top plus Pads/x and ambient.old/y; "Deep" holds only a deeper
    // file and "Empty" holds nothing, so neither becomes a category.
    EXPECT_EQ (bar->factoryFiles.size(), 10);
    EXPECT_EQ (bar->factoryNames.size(), bar->factoryFiles.size());
    for (const auto& f : bar->factoryFiles)
        EXPECT_FALSE (f.getFullPathName().contains ("Deeper")) << "never looks two levels down";

    // each category's files follow its count
    const auto padsIndex = bar->factoryCategories.indexOf ("Pads");
    // The Pads files begin after the 8 top files, plus the other folder's count when Pads comes
    // second.
    const auto padsStart = 8 + (padsIndex == 1 ? 0 : bar->factoryCounts[1]);
    EXPECT_EQ (bar->factoryFiles[padsStart].getFileName(), "x.twvp");
}

TEST_F (PresetControlsTest, RootsWithoutPresets)
{
    // A missing or empty root gives no categories at all, while a root with any entry gets a "top"
    // category even when it counts zero presets.
    struct Case { const char* what; std::function<void (const juce::File&)> make; juce::StringArray categories; juce::Array<int> counts; };
    const Case cases[] = {
        { "missing", [] (const juce::File&) {}, {}, {} },
        { "empty", [] (const juce::File& r) { r.createDirectory(); }, {}, {} },
        { "only a hidden file", [] (const juce::File& r) { r.createDirectory(); r.getChildFile (".DS_Store").replaceWithText ("x"); }, { "top" }, { 0 } },
        { "only an empty folder", [] (const juce::File& r) { r.getChildFile ("Nothing").createDirectory(); }, { "top" }, { 0 } },
        { "presets only in a folder", [] (const juce::File& r) { r.getChildFile ("Pads/x.twvp").create(); }, { "top", "Pads" }, { 0, 1 } },
    };

    for (const auto& c : cases)
    {
        // The root is rebuilt for each case while its parent folder is kept.
        factoryRoot().deleteRecursively();
        factoryRoot().getParentDirectory().createDirectory();
        c.make (factoryRoot());

        const auto bar = makeBar();
        EXPECT_EQ (bar->factoryCategories, c.categories) << c.what;
        EXPECT_EQ (bar->factoryCounts, c.counts) << c.what;
        EXPECT_EQ (bar->factoryFiles.size(), bar->factoryNames.size()) << c.what;
    }
}

TEST_F (PresetControlsTest, MenuWithoutAnyPresets)
{
    // With no last preset the bar has no name to show.
    processor.lastPresetPath = juce::File();
    const auto bar = makeBar();
    EXPECT_TRUE (userRoot().isDirectory()) << "the user folder is made at once";
    EXPECT_EQ (bar->presetNameLabel.getText(), "") << "no last preset, no name";

    // In these expected lists, bracketed items are headers, "---" is a separator, " *" marks a
    // ticked item and " >" marks a sub-menu.
    EXPECT_EQ (menutest::describe (bar->createPresetMenu()),
               juce::StringArray ({ "[Presets]", "Save", "Reload", "---", "[Factory]", "Presets Not Found", "---", "[User]", "Show in folder" }));
    EXPECT_EQ (menutest::findItem (bar->createPresetMenu(), { "Presets Not Found" })->action, nullptr);

    const auto stateBefore = processor.getStateAsXml()->toString();
    menutest::click (bar->nextButton);
    menutest::click (bar->previousButton);
    // With empty lists the arrows change neither the state nor the remembered path.
    EXPECT_EQ (processor.getStateAsXml()->toString(), stateBefore) << "arrows do nothing";
    EXPECT_EQ (processor.lastPresetPath, juce::File());
}

TEST_F (PresetControlsTest, MenuListsCategoriesAndTicksTheCurrentPreset)
{
    writeSmallFactory();
    writePreset (userRoot().getChildFile ("Mine.twvp"), 30.0f);
    writePreset (userRoot().getChildFile ("Keys/Soft.twvp"), 31.0f);

    processor.lastPresetPath = factoryRoot().getChildFile ("b.twvp");
    processor.factoryContent = true;
    const auto bar = makeBar();
    EXPECT_EQ (bar->presetNameLabel.getText(), "b");

    EXPECT_EQ (menutest::describe (bar->createPresetMenu()),
               juce::StringArray ({ "[Presets]", "Save", "Reload", "---", "[Factory]", "A", "C", "b *", "Pads >", "---",
                                    "[User]", "Mine", "Keys >", "Show in folder" }));

    // The second argument picks the list, factory here, as ChoosingAPresetInTheMenuLoadsIt
    // confirms through currentIsFactory.
    bar->setLoadedPreset (factoryRoot().getChildFile ("Pads/x.twvp"), true);
    const auto menu = bar->createPresetMenu();
    EXPECT_TRUE (menutest::findItem (menu, { "Pads" })->isTicked) << "the current preset's sub-menu is ticked";
    EXPECT_TRUE (menutest::findItem (menu, { "Pads", "x" })->isTicked);
    EXPECT_FALSE (menutest::findItem (menu, { "Keys" })->isTicked);
    EXPECT_FALSE (menutest::findItem (menu, { "Keys", "Soft" })->isTicked);

    bar->setLoadedPreset (userRoot().getChildFile ("Keys/Soft.twvp"), false);
    EXPECT_EQ (menutest::describe (bar->createPresetMenu()),
               juce::StringArray ({ "[Presets]", "Save", "Reload", "---", "[Factory]", "A", "C", "b", "Pads >", "---",
                                    "[User]", "Mine", "Keys * >", "Show in folder" }));
}

TEST_F (PresetControlsTest, ChoosingAPresetInTheMenuLoadsIt)
{
    writeSmallFactory();
    writePreset (userRoot().getChildFile ("Keys/Soft.twvp"), 31.0f);
    const auto bar = makeBar();

    struct Case { std::initializer_list<juce::String> path; const char* file; float mix; bool factory; };
    const Case cases[] = {
        { { "Factory", "C" }, "Factory/C.twvp", 13.0f, true },
        { { "Pads", "x" }, "Factory/Pads/x.twvp", 14.0f, true },
        { { "Keys", "Soft" }, "User/Keys/Soft.twvp", 31.0f, false },
    };

    // Each choice must load the file's mix, remember its path, set the bar's current file and
    // list, and show the file name without its extension.
    for (const auto& c : cases)
    {
        menutest::choose (bar->createPresetMenu(), c.path);
        EXPECT_FLOAT_EQ (mixOf (processor), c.mix) << c.file;
        EXPECT_EQ (processor.lastPresetPath, temp.root.getChildFile (c.file));
        EXPECT_EQ (bar->currentFile, temp.root.getChildFile (c.file));
        EXPECT_EQ (bar->currentIsFactory, c.factory);
        EXPECT_EQ (bar->presetNameLabel.getText(), temp.root.getChildFile (c.file).getFileNameWithoutExtension());
    }
}

TEST_F (PresetControlsTest, ArrowsStepThroughTheCurrentListAndWrap)
{
    writeSmallFactory();   // list: A, C, b, Pads/x
    // Code-point order puts C before b, and presets in folders follow the top ones.
    const juce::StringArray order { "A", "C", "b", "x" };
    const float mixes[] = { 11.0f, 13.0f, 12.0f, 14.0f };

    struct Case { const char* from; bool next; const char* to; };
    const Case cases[] = {
        { "A", true, "C" }, { "b", true, "x" }, { "x", true, "A" },          // next wraps from the last
        { "C", false, "A" }, { "A", false, "x" },                              // previous wraps from the first
        { "elsewhere", true, "A" }, { "elsewhere", false, "x" },               // a preset outside the list
    };

    for (const auto& c : cases)
    {
        // A new bar for each case keeps one case's position from affecting the next.
        const auto bar = makeBar();
        const auto fromIndex = order.indexOf (c.from);
        // A preset outside the list gives index -1, from which next goes to the first entry and
        // previous to the last.
        const auto fromFile = fromIndex >= 0 ? bar->factoryFiles[fromIndex] : temp.file ("Elsewhere/elsewhere.twvp");
        bar->setLoadedPreset (fromFile, true);
        EXPECT_EQ (bar->currentIndex, fromIndex);

        menutest::click (c.next ? bar->nextButton : bar->previousButton);

        const auto toIndex = order.indexOf (c.to);
        EXPECT_EQ (bar->currentIndex, toIndex) << c.from << (c.next ? " next" : " previous");
        EXPECT_EQ (processor.lastPresetPath, bar->factoryFiles[toIndex]) << c.from << (c.next ? " next" : " previous");
        EXPECT_FLOAT_EQ (mixOf (processor), mixes[toIndex]);
        EXPECT_EQ (bar->presetNameLabel.getText(), c.to);
    }
}

TEST_F (PresetControlsTest, ReloadRestoresEditedParameters)
{
    writeSmallFactory();
    const auto bar = makeBar();
    menutest::choose (bar->createPresetMenu(), { "Factory", "C" });
    ASSERT_FLOAT_EQ (mixOf (processor), 13.0f);

    // The edit follows the load, so Reload has to re-read C from its file to bring mix back to 13.
    setRawParameter (processor, "mix", 77.0f);
    menutest::choose (bar->createPresetMenu(), { "Reload" });
    EXPECT_FLOAT_EQ (mixOf (processor), 13.0f);
    EXPECT_EQ (bar->currentFile.getFileName(), "C.twvp") << "reload leaves the current preset alone";
}

TEST_F (PresetControlsTest, AVanishedPresetIsNotLoadedAndTheBarKeepsItsName)
{
    writeSmallFactory();
    writePreset (userRoot().getChildFile ("Gone.twvp"), 40.0f);
    const auto bar = makeBar();
    menutest::choose (bar->createPresetMenu(), { "Factory", "C" });

    // The menu is built while Gone exists and the file is deleted before choosing it, so the item
    // points to a missing file.
    const auto menu = bar->createPresetMenu();
    userRoot().getChildFile ("Gone.twvp").deleteFile();
    menutest::choose (menu, { "User", "Gone" });

    // Nothing is loaded, so mix keeps C's value.
    EXPECT_FLOAT_EQ (mixOf (processor), 13.0f);
    EXPECT_EQ (bar->presetNameLabel.getText(), "C");
    EXPECT_FALSE (bar->currentIsFactory) << "switched to the chosen list";
    // The bar still switches to the user list; C is not in that list, so the index is -1.
    EXPECT_EQ (bar->currentIndex, -1) << "C is not in the user list";
}

TEST_F (PresetControlsTest, SetLoadedPresetFindsAJustSavedUserPreset)
{
    const auto bar = makeBar();
    // The file is written after the bar is built, so setLoadedPreset has to pick it up, making it
    // index 0 of a one-file user list.
    const auto saved = userRoot().getChildFile ("Pads/New.twvp");
    writePreset (saved, 51.0f);

    bar->setLoadedPreset (saved, false);
    EXPECT_EQ (bar->presetNameLabel.getText(), "New");
    EXPECT_EQ (bar->currentIndex, 0);
    EXPECT_EQ (bar->userFiles.size(), 1);
    // setLoadedPreset only marks the preset as current; it loads nothing and leaves the remembered
    // path alone.
    EXPECT_NE (mixOf (processor), 51.0f) << "nothing is loaded by it";
    EXPECT_NE (processor.lastPresetPath, saved);
}

TEST_F (PresetControlsTest, SaveAndShowInFolderItems)
{
    auto bar = makeBar();
    juce::Array<juce::File> opened;
    // The folder opener is replaced so a choice is recorded instead of opening a file browser.
    bar->openFolder = [&] (const juce::File& f) { opened.add (f); };

    EXPECT_EQ (menutest::findItem (bar->createPresetMenu(), { "Save" })->action, nullptr) << "no handler, no action";

    int saves = 0;
    bar->onSave = [&] { ++saves; };
    menutest::choose (bar->createPresetMenu(), { "Save" });
    EXPECT_EQ (saves, 1);

    menutest::choose (bar->createPresetMenu(), { "Show in folder" });
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], userRoot());

    // Once the user folder is gone, "Show in folder" calls no opener.
    userRoot().deleteRecursively();
    menutest::choose (bar->createPresetMenu(), { "Show in folder" });
    EXPECT_EQ (opened.size(), 1) << "a missing folder is not opened";
}

TEST_F (PresetControlsTest, AClickOnTheNameOpensTheMenu)
{
    auto bar = makeBar();
    bar->setTopLeftPosition (100, 100);
    // The bar is put on the desktop so hit testing works on it.
    bar->addToDesktop (0);
    bar->setVisible (true);

    // the name lies over the button but lets the click through
    auto* hit = bar->getComponentAt (bar->presetNameLabel.getBounds().getCentre());
    EXPECT_EQ (hit, &bar->menuButton);
    menutest::click (bar->menuButton);
    // The test expects closeOpenMenus to find the menu opened by the click.
    EXPECT_TRUE (menutest::closeOpenMenus());
    bar->removeFromDesktop();
}

TEST_F (PresetControlsTest, LayoutFollowsTheBarHeight)
{
    struct Case { int w, h; juce::Rectangle<int> previous, next, middle; float font; };
    // At 250x40 the arrows are 22 square and inset 9: previous ends at 31, next starts at 250-9-22
    // = 219, and the middle runs from 42 to 208 with 11-pixel gaps. At 30 wide the sizes clamp to
    // zero instead of going negative. The font is 18 at a height of 40 and 22 at 48.
    const Case cases[] = {
        { 250, 40, { 9, 9, 22, 22 }, { 219, 9, 22, 22 }, { 42, 0, 166, 40 }, 18.0f },
        { 300, 48, { 10, 10, 28, 28 }, { 262, 10, 28, 28 }, { 50, 0, 200, 48 }, 22.0f },
        { 30, 40, { 9, 9, 12, 22 }, { 39, 9, 0, 22 }, { 32, 0, 0, 40 }, 18.0f },   // narrower than one arrow
    };

    const auto bar = makeBar();
    for (const auto& c : cases)
    {
        bar->setSize (c.w, c.h);
        EXPECT_EQ (bar->previousButton.getBounds(), c.previous) << c.w << "x" << c.h;
        EXPECT_EQ (bar->nextButton.getBounds(), c.next) << c.w << "x" << c.h;
        EXPECT_EQ (bar->menuButton.getBounds(), c.middle) << c.w << "x" << c.h;
        EXPECT_EQ (bar->presetNameLabel.getBounds(), c.middle);
        // Both labels share the menu button's bounds and lie over it.
        EXPECT_EQ (bar->presetLabel.getBounds(), c.middle);
        EXPECT_FLOAT_EQ (bar->presetNameLabel.getFont().getHeight(), c.font);
    }
}
