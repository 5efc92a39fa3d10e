/*
 * Tests the plugin editor window: its size from the saved scale and the limits a host or the
 * resize corner meet, its panel layout, tooltips, the shared look and feel, the about screen, the
 * save window, and what its timer passes between processor and controls. Helpers open an editor
 * and dispatch pending messages, set and read parameters in their own units, and write user
 * presets the way the window does. Tests that touch preset files delete the user preset root
 * before and after. Timer tests call timerCallback directly, so each test decides exactly when a
 * tick happens and what the processor holds at that moment.
 */
#include "DesktopPointer.h"
#include "GuiTestSupport.h"
#include "MenuTestSupport.h"
#include "PadTestSupport.h"

#include "common/TestHelpers.h"
#include "effect/gui/PluginEditor.h"
#include "framework/gui/EmbeddedArtwork.h"
#include "framework/gui/PresetFileNames.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // createEditor returns the base type; the dynamic_cast gives null for any other editor, which
    // callers check with ASSERT_NE. Dispatching afterwards lets anything the constructor posted,
    // such as a size correction, run before the test reads the window.
    std::unique_ptr<VlxProcessorEditor> openEditor (VlxAudioProcessor& p)
    {
        auto editor = std::unique_ptr<VlxProcessorEditor> (dynamic_cast<VlxProcessorEditor*> (p.createEditor()));
        guitest::dispatchPendingMessages();
        return editor;
    }

    // Takes a value in the parameter's own units and converts it to 0..1, so listeners and the
    // host see an ordinary change. The ID must name an existing parameter.
    void setRaw (VlxAudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Reads the plain value the audio side reads, in the parameter's own units.
    float raw (VlxAudioProcessor& p, const juce::String& id)
    {
        return p.valueTreeState.getRawParameterValue (id)->load();
    }

    // The tests delete this folder whole, so it must hold nothing worth keeping.
    juce::File userRoot() { return PresetFileNames::userPresetRoot ("Vexlune Keldrin"); }

    /** A user preset written the way the window writes one, with a path and playback settings. */
    juce::File writeUserPreset (const juce::String& category, const juce::String& name, float decay,
                                int points, int direction, int rateMode)
    {
        // A separate processor writes the file, leaving the processor under test untouched.
        VlxAudioProcessor source;
        setRaw (source, "decay", decay);
        // Every property is removed first, so no point of the default path survives beyond the new
        // size.
        source.modData.removeAllProperties (nullptr);
        source.modData.setProperty ("size", points, nullptr);
        for (int i = 0; i < points; ++i)
        {
            // Points run X 0.1, 0.3, 0.5, 0.7 and Y 0.8, 0.65, 0.5, 0.35; with four points X3 is
            // 0.7, as the loaded preset test expects.
            source.modData.setProperty ("X" + juce::String (i), 0.1 + 0.2 * i, nullptr);
            source.modData.setProperty ("Y" + juce::String (i), 0.8 - 0.15 * i, nullptr);
        }
        source.modDirection = direction;
        source.modRateMode = rateMode;
        // Marks the file as a user preset rather than factory content.
        source.factoryContent = false;

        auto file = userRoot().getChildFile (category).getChildFile (name + ".twvp");
        // The category folder may not exist yet, so it is created before writing.
        file.getParentDirectory().createDirectory();
        source.getStateAsXml()->writeTo (file);
        return file;
    }
}

TEST (EditorWindow, OpensAtTheSizeTheSavedScaleAsks)
{
    struct Case { float interfaceSize; int width, height; };
    // Scales 1, 2 and 0.5 give 500 by 685, 1000 by 1370 and 250 by 342.
    const Case cases[] = {
        { 1.0f, 500, 685 }, { 2.0f, 1000, 1370 }, { 0.5f, 250, 342 },
        // damaged or absurd: the nearest size the window can have
        { 0.0f, 250, 342 }, { -3.0f, 250, 342 }, { 1.0e30f, 1000, 1370 },
        { INFINITY, 1000, 1370 }, { -INFINITY, 250, 342 }, { std::nanf (""), 500, 685 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.interfaceSize);
        VlxAudioProcessor p;
        // Set before the editor exists, since the window reads the saved scale when it opens.
        p.interfaceSize = c.interfaceSize;
        auto editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        // The editor's scale is always its width over the design width of 500.
        EXPECT_FLOAT_EQ (editor->scale, (float) c.width / 500.0f);
    }
}

TEST (EditorWindow, StripsAndHeaderFollowTheDesignGrid)
{
    VlxAudioProcessor p;
    auto editor = openEditor (p);

    struct Case
    {
        int width, height;
        juce::Rectangle<int> main, parameters, common, master, menu, presets, overlay;
    };
    // At 600 wide each value is 1.2 times the 500 case (header 70 → 84, strip height 50 → 60); at
    // 1000 every value doubles. The overlays cover everything below the header: 685 - 70 = 615.
    const Case cases[] = {
        { 500, 685, { 0, 70, 500, 361 }, { 0, 432, 500, 203 }, { 0, 635, 500, 50 },
          { 24, 24, 22, 22 }, { 460, 27, 16, 16 }, { 190, 15, 250, 40 }, { 0, 70, 500, 615 } },
        { 600, 822, { 0, 84, 600, 433 }, { 0, 518, 600, 244 }, { 0, 762, 600, 60 },
          { 29, 29, 26, 26 }, { 552, 32, 19, 19 }, { 228, 18, 300, 48 }, { 0, 84, 600, 738 } },
        { 1000, 1370, { 0, 140, 1000, 722 }, { 0, 864, 1000, 406 }, { 0, 1270, 1000, 100 },
          { 48, 48, 44, 44 }, { 920, 54, 32, 32 }, { 380, 30, 500, 80 }, { 0, 140, 1000, 1230 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // One editor is resized through all three sizes, so the layout must depend only on the
        // current size.
        editor->setSize (c.width, c.height);
        guitest::dispatchPendingMessages();
        // If the window corrected the size, none of the expected rectangles would apply, so the
        // test stops here.
        ASSERT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->mainControls.getBounds(), c.main);
        EXPECT_EQ (editor->parameterControls.getBounds(), c.parameters);
        EXPECT_EQ (editor->commonControls.getBounds(), c.common);
        EXPECT_EQ (editor->masterButton.getBounds(), c.master);
        EXPECT_EQ (editor->mainMenu.getBounds(), c.menu);
        EXPECT_EQ (editor->presetControls.getBounds(), c.presets);
        EXPECT_EQ (editor->savePresetWindow.getBounds(), c.overlay);
        EXPECT_EQ (editor->aboutScreen.getBounds(), c.overlay);
        EXPECT_FLOAT_EQ (editor->scale, (float) c.width / 500.0f);

        // the logo keeps the artwork's proportions however often the window was resized,
        // centred in its box
        const auto artwork = EmbeddedArtwork::createDrawable (BinaryData::ProductLogo_svg, BinaryData::ProductLogo_svgSize)->getDrawableBounds();
        const auto logo = editor->logoButton.getBounds();
        // The logo box's width over height must stay within 0.08 of the embedded artwork's own.
        EXPECT_NEAR ((double) logo.getWidth() / logo.getHeight(), (double) artwork.getWidth() / artwork.getHeight(), 0.08);
        // The centre sits at 121 scaled: 121, 145 and 242 at the three widths.
        EXPECT_NEAR (logo.getCentreX(), juce::roundToInt (121.0f * editor->scale), 1);
    }
}

// Some hosts size the window without asking first; it must still end on the ratio, within the
// limits, and never lay the panels out squeezed meanwhile.
TEST (EditorWindow, ASizeTheHostForcesEndsOnTheRatioWithinTheLimits)
{
    VlxAudioProcessor p;
    auto editor = openEditor (p);

    struct Case { int forcedWidth, forcedHeight, width, height; };
    // 600 by 600 keeps its height and narrows to 438; 700 by 2000 keeps its width and shortens to
    // 959; sizes past the limits end at 1000 by 1370 or 250 by 342.
    const Case cases[] = {
        { 600, 600, 438, 600 },     // too wide for its height: narrower
        { 700, 2000, 700, 959 },    // too tall: shorter
        { 2000, 2000, 1000, 1370 }, // past the largest
        { 100, 100, 250, 342 },     // below the smallest
        { 251, 343, 251, 343 },     // on the ratio to the pixel: left alone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.forcedWidth) + "x" + juce::String (c.forcedHeight));
        // A host-forced size, set without any check against the constrainer.
        editor->setSize (c.forcedWidth, c.forcedHeight);

        // before the correction arrives, the panels already sit on the corrected grid
        EXPECT_EQ (editor->mainControls.getWidth(), c.width);
        EXPECT_LE (editor->commonControls.getBottom(), c.height);
        EXPECT_GT (editor->commonControls.getHeight(), 0);

        // The window's own correction arrives as a posted message and lands here.
        guitest::dispatchPendingMessages();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (editor->commonControls.getBottom(), c.height);
    }
}

namespace
{
    // What JUCE's VST3 wrapper answers a host that checks a size before resizing, from the
    // editor's constrainer: on the ratio within the limits, rounded up to whole pixels.
    juce::Rectangle<int> vst3WrapperAnswer (const juce::ComponentBoundsConstrainer& c, int w, int h)
    {
        // Each dimension is clamped to the limits first.
        const auto minW = (float) c.getMinimumWidth(), maxW = (float) c.getMaximumWidth();
        const auto minH = (float) c.getMinimumHeight(), maxH = (float) c.getMaximumHeight();
        auto width = juce::jlimit (minW, maxW, (float) w);
        auto height = juce::jlimit (minH, maxH, (float) h);
        const auto ratio = (float) c.getFixedAspectRatio();

        // Too wide for the ratio: the width follows the height, and if that leaves the limits, the
        // width is clamped and the height follows it instead. The else branch mirrors this for a
        // shape that is too tall.
        if (width / height > ratio)
        {
            width = height * ratio;
            if (width > maxW || width < minW)
            {
                width = juce::jlimit (minW, maxW, width);
                height = width / ratio;
            }
        }
        else
        {
            height = width / ratio;
            if (height > maxH || height < minH)
            {
                height = juce::jlimit (minH, maxH, height);
                width = height * ratio;
            }
        }

        // Rounds up, so for example a width just under 438 answers as 438.
        return juce::Rectangle<float> (width, height).getSmallestIntegerContainer();
    }
}

// The window's own size, a host's size check and a drag of the resize corner all end on the
// same pixels, at the smallest size as everywhere else.
TEST (EditorWindow, HostCheckAndResizeCornerAgreeWithTheWindowsOwnSize)
{
    // For each saved scale, a host that checks the window's own size must get exactly that size
    // back.
    for (const auto interfaceSize : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (interfaceSize);
        VlxAudioProcessor p;
        p.interfaceSize = interfaceSize;
        auto editor = openEditor (p);
        const auto own = editor->getLocalBounds();
        EXPECT_EQ (vst3WrapperAnswer (*editor->getConstrainer(), own.getWidth(), own.getHeight()), own);
    }

    VlxAudioProcessor p;
    auto editor = openEditor (p);
    auto& constrainer = *editor->getConstrainer();

    struct Case { int askedWidth, askedHeight, width, height; };
    // 249 wide is raised to the minimum of 250; 200 by 600 is clamped to the smallest size; 600 by
    // 600 gives 438 by 600.
    const Case cases[] = {
        { 250, 342, 250, 342 }, { 249, 342, 250, 342 }, { 100, 100, 250, 342 }, { 200, 600, 250, 342 },
        { 600, 600, 438, 600 }, { 2000, 2000, 1000, 1370 }, { 500, 685, 500, 685 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.askedWidth) + "x" + juce::String (c.askedHeight));
        EXPECT_EQ (vst3WrapperAnswer (constrainer, c.askedWidth, c.askedHeight), juce::Rectangle<int> (c.width, c.height));
    }

    // the corner, dragged far past the smallest size, up and to the left
    editor->setSize (500, 685);
    auto bounds = juce::Rectangle<int> (0, 0, 120, 150);
    // The bottom and right edges are the moving ones, as with the corner; asking for 120 by 150
    // must end on the smallest size, 250 by 342.
    constrainer.checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
    EXPECT_EQ (bounds.getWidth(), 250);
    EXPECT_EQ (bounds.getHeight(), 342);
}

TEST (EditorWindow, ResetSizeAndTheRememberedSize)
{
    juce::MemoryBlock state;
    {
        VlxAudioProcessor p;
        auto editor = openEditor (p);
        // Resizing stores the scale on the processor: 1000 / 500 = 2.
        editor->setSize (1000, 1370);
        EXPECT_FLOAT_EQ (p.interfaceSize, 2.0f);
        // State is taken at scale 2 before the reset, so the restored editor below must open at
        // 1000 by 1370.
        p.getStateInformation (state);

        // Asserted first, since calling an empty std::function throws.
        ASSERT_TRUE (editor->mainMenu.onResetSize != nullptr);
        editor->mainMenu.onResetSize();
        EXPECT_EQ (editor->getWidth(), 500);
        EXPECT_EQ (editor->getHeight(), 685);
        EXPECT_FLOAT_EQ (editor->scale, 1.0f);

        // 438 by 600 is off the default size; resetSize must return to 500 by 685 at the origin.
        editor->setSize (438, 600);
        editor->resetSize();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 500, 685));
    }

    // the size the window was left at comes back with the session
    VlxAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    auto editor = openEditor (restored);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 1370);
}

TEST (EditorWindow, HiddenTooltipsStayHiddenInEveryLaterEditor)
{
    {
        VlxAudioProcessor p;
        auto first = openEditor (p);
        // The choice is kept in a settings file shared by every instance, so the test needs tips
        // shown at its start.
        ASSERT_FALSE (first->tooltipWindow.hidden);
        EXPECT_EQ (first->masterButton.getTooltip(), "MASTER ON/OFF :  Toggles the whole effect on or off.");
        // While shown, the tip is the one the base TooltipWindow would give.
        EXPECT_EQ (first->tooltipWindow.getTipFor (first->masterButton),
                   first->tooltipWindow.juce::TooltipWindow::getTipFor (first->masterButton));

        first->mainMenu.onToggleTooltips();
        EXPECT_TRUE (first->tooltipWindow.hidden);
        EXPECT_EQ (first->tooltipWindow.getTipFor (first->masterButton), "");
        // The choice is written to the settings file straight away.
        EXPECT_TRUE (p.settingsFile->getBoolValue ("tipsHidden", false));

        // A second editor on the same processor starts with tips hidden.
        auto second = openEditor (p);
        EXPECT_TRUE (second->tooltipWindow.hidden);
        EXPECT_EQ (second->tooltipWindow.getTipFor (second->logoButton), "");
    }

    // a new instance, as after a restart of the host, reads the choice from the settings file
    {
        VlxAudioProcessor p;
        auto editor = openEditor (p);
        EXPECT_TRUE (editor->tooltipWindow.hidden);
        // Toggled back so later editors, in this test and after it, start with tips shown.
        editor->toggleTooltips();
        EXPECT_FALSE (editor->tooltipWindow.hidden);
        // Queried with a default of true, so false proves the value was written rather than
        // absent.
        EXPECT_FALSE (p.settingsFile->getBoolValue ("tipsHidden", true));
    }

    VlxAudioProcessor p;
    EXPECT_FALSE (openEditor (p)->tooltipWindow.hidden);
}

TEST (EditorWindow, EditorsShareOneLookAndFeelThatOutlivesTheFirst)
{
    VlxAudioProcessor p1, p2;
    auto first = openEditor (p1);
    auto second = openEditor (p2);

    // Reached through the second editor's helper, so equal addresses mean one shared look and
    // feel.
    auto& shared = second->lnfHelper->lnf;
    EXPECT_EQ (&first->lnfHelper->lnf, &shared);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &shared);
    EXPECT_EQ (&second->getLookAndFeel(), &shared);
    // The common strip keeps the editor's own look and feel, not the shared one.
    EXPECT_EQ (&second->commonControls.getLookAndFeel(), &second->commonControlLookAndFeel);

    // With the first editor gone, the shared look and feel must remain the default and still draw
    // the second editor.
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &shared);
    EXPECT_EQ (shared.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffb3d0e4));
    EXPECT_FALSE (guitest::isBlank (guitest::snapshot (*second)));

    second.reset();
    // the last editor takes the shared look and feel with it
    EXPECT_NE (dynamic_cast<OrvanLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), &shared);
}

TEST (EditorWindow, LogoAndMenuToggleTheAboutScreen)
{
    VlxAudioProcessor p;
    auto editor = openEditor (p);
    guitest::DesktopPointer pointer (*editor);
    ASSERT_TRUE (pointer.isReady());
    EXPECT_FALSE (editor->aboutScreen.isVisible());

    pointer.moveToCentreOf (editor->logoButton);
    // A click on the logo opens the about screen; the menu entry below toggles it.
    pointer.click();
    EXPECT_TRUE (editor->aboutScreen.isVisible());

    editor->mainMenu.onShowAbout();
    EXPECT_FALSE (editor->aboutScreen.isVisible());

    editor->mainMenu.onShowAbout();
    EXPECT_TRUE (editor->aboutScreen.isVisible());

    // the header stays usable above the overlay
    pointer.moveToCentreOf (editor->logoButton);
    // The overlay starts below the header, so the logo remains clickable while it is shown.
    pointer.click();
    EXPECT_FALSE (editor->aboutScreen.isVisible());
}

TEST (EditorWindow, SaveWindowOpensFilledFromTheUserPresetAndSavingWritesTheState)
{
    userRoot().deleteRecursively();
    // Two user presets in two categories, so the save window must choose the loaded one's name and
    // category.
    const auto warm = writeUserPreset ("Pads", "Warm", 30.0f, 3, 1, 0);
    writeUserPreset ("Leads", "Bright", 40.0f, 2, 0, 0);

    VlxAudioProcessor p;
    p.loadPreset (warm);
    ASSERT_EQ (p.lastPresetPath, warm);
    ASSERT_FALSE (p.factoryContent.load());

    auto editor = openEditor (p);
    // One tick lets the editor take in the loaded preset before the save window opens.
    editor->timerCallback();
    auto& window = editor->savePresetWindow;

    ASSERT_TRUE (editor->presetControls.onSave != nullptr);
    // Opening the window fills name and category from the loaded preset's path.
    editor->presetControls.onSave();
    EXPECT_TRUE (window.isVisible());
    EXPECT_FALSE (window.warningLabel.isVisible());
    EXPECT_EQ (window.nameEditor.getText(), "Warm");
    EXPECT_EQ (window.categoryBox.getText(), "Pads");

    // the settings change, then the same preset is saved over: warned, then confirmed
    setRaw (p, "decay", 77.0f);
    // A save over an existing file first shows a warning and keeps the window open; the second
    // save writes.
    window.savePreset();
    EXPECT_TRUE (window.warningLabel.isVisible());
    EXPECT_TRUE (window.isVisible());
    window.savePreset();

    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (p.lastPresetPath, warm);
    EXPECT_FALSE (p.factoryContent.load());
    EXPECT_EQ (editor->presetControls.presetNameLabel.getText(), "Warm");

    // A fresh processor loads the file, proving the new decay was written to disk.
    VlxAudioProcessor reloaded;
    reloaded.loadPreset (warm);
    EXPECT_NEAR (raw (reloaded, "decay"), 77.0f, 1.0e-3f);

    // a new name in another category becomes a new file and the loaded preset
    editor->openSaveWindow();
    window.nameEditor.setText ("Wider", juce::sendNotification);
    window.categoryBox.setText ("Leads", juce::dontSendNotification);
    // A new name in another category writes a new file, which becomes the loaded preset.
    window.savePreset();
    const auto wider = userRoot().getChildFile ("Leads").getChildFile ("Wider.twvp");
    EXPECT_TRUE (wider.existsAsFile());
    EXPECT_EQ (p.lastPresetPath, wider);
    EXPECT_EQ (editor->presetControls.presetNameLabel.getText(), "Wider");
    userRoot().deleteRecursively();
}

TEST (EditorWindow, SaveWindowAfterAFactoryPresetKeepsTheCategory)
{
    userRoot().deleteRecursively();
    writeUserPreset ("Pads", "Warm", 30.0f, 2, 0, 0);

    VlxAudioProcessor p;
    // The path need not exist; only its file name and folder are read.
    p.lastPresetPath = juce::File ("/nowhere/Static/Classic Keldrin.twvp");
    p.factoryContent = true;
    auto editor = openEditor (p);
    auto& window = editor->savePresetWindow;
    const auto before = window.categoryBox.getSelectedId();

    editor->openSaveWindow();
    EXPECT_EQ (window.nameEditor.getText(), "Classic Keldrin");
    // The factory folder name is not taken as a category: the selection stays as it was.
    EXPECT_EQ (window.categoryBox.getSelectedId(), before);
    userRoot().deleteRecursively();
}

// The first save of a session usually starts from the factory default preset: what it writes is
// a user preset all the same, and loads back as one.
TEST (EditorWindow, APresetSavedOverAFactoryPresetIsAUserPreset)
{
    userRoot().deleteRecursively();
    const auto factoryRoot = vktest::scratchFactoryRoot();
    factoryRoot.deleteRecursively();
    const auto factoryDefault = factoryRoot.getChildFile ("Static/Classic Keldrin.twvp");
    const auto otherFactory = factoryRoot.getChildFile ("Static/Other.twvp");
    // Both factory files are written with factoryContent set, as factory presets are.
    for (const auto& file : { factoryDefault, otherFactory })
    {
        VlxAudioProcessor source;
        source.factoryContent = true;
        file.getParentDirectory().createDirectory();
        source.getStateAsXml()->writeTo (file);
    }
    // The only user preset besides the one saved below, so the arrow steps later can land only on
    // it.
    const auto zero = writeUserPreset ("Mine", "Zero", 10.0f, 2, 0, 0);

    VlxAudioProcessor p;
    p.loadPreset (factoryDefault);
    ASSERT_EQ (p.lastPresetPath, factoryDefault);
    ASSERT_TRUE (p.factoryContent.load());

    auto editor = openEditor (p);
    editor->timerCallback();
    auto& window = editor->savePresetWindow;

    // a write that fails leaves the last preset as it was and says so
    editor->presetControls.onSave();
    window.presetFile = juce::File ("/proc/self/status"); // exists, but nothing can be written beside it
    // Writing beside that file fails, so the last preset and its factory flag stay, the window
    // stays open and the message label appears.
    editor->writePreset();
    EXPECT_EQ (p.lastPresetPath, factoryDefault);
    EXPECT_TRUE (p.factoryContent.load());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.messageLabel.isVisible());
    EXPECT_EQ (editor->presetControls.presetNameLabel.getText(), "Classic Keldrin");
    EXPECT_TRUE (editor->presetControls.currentIsFactory);

    // "Mine/First" through the save window
    setRaw (p, "decay", 66.0f);
    editor->presetControls.onSave();
    window.nameEditor.setText ("First", juce::sendNotification);
    window.categoryBox.setText ("Mine", juce::dontSendNotification);
    // Clicked through the button, not by calling savePreset, so the button's own path is tested.
    menutest::click (window.saveButton);
    const auto first = userRoot().getChildFile ("Mine/First.twvp");
    ASSERT_TRUE (first.existsAsFile());
    EXPECT_FALSE (window.isVisible());

    // The file must record itself as a user preset ("0") whose last preset is its own full path.
    const auto written = juce::XmlDocument::parse (first);
    ASSERT_NE (written, nullptr);
    const auto* extras = written->getChildByName ("Extras");
    ASSERT_NE (extras, nullptr);
    ASSERT_TRUE (extras->hasAttribute ("FactoryContent"));
    EXPECT_FALSE (extras->getBoolAttribute ("FactoryContent"));
    EXPECT_EQ (extras->getStringAttribute ("FactoryContent"), "0");
    EXPECT_EQ (extras->getStringAttribute ("LastPreset"), first.getFullPathName());
    EXPECT_EQ (p.lastPresetPath, first);
    EXPECT_FALSE (p.factoryContent.load());
    // Destroyed before the new instance, so nothing of this editor can carry over.
    editor.reset();

    // a new instance loads it back through the preset bar
    VlxAudioProcessor q;
    auto second = openEditor (q);
    auto& bar = second->presetControls;
    // The new instance lists the saved file among the user files.
    const auto index = bar.userFiles.indexOf (first);
    ASSERT_GE (index, 0);
    bar.loadPresetByIndex (index, false);
    // The tick shows the loaded preset in the bar.
    second->timerCallback();
    EXPECT_EQ (q.lastPresetPath, first);
    EXPECT_FALSE (q.factoryContent.load());
    EXPECT_NEAR (raw (q, "decay"), 66.0f, 1.0e-3f);
    EXPECT_FALSE (bar.currentIsFactory);
    EXPECT_EQ (bar.presetNameLabel.getText(), "First");

    // the save window knows it as a user preset: its name and category
    second->openSaveWindow();
    EXPECT_EQ (second->savePresetWindow.nameEditor.getText(), "First");
    EXPECT_EQ (second->savePresetWindow.categoryBox.getText(), "Mine");
    second->savePresetWindow.setVisible (false);

    // the arrows step through the user list, not the factory list
    menutest::click (bar.nextButton);
    second->timerCallback();
    EXPECT_EQ (q.lastPresetPath, zero);
    EXPECT_FALSE (bar.currentIsFactory);
    menutest::click (bar.previousButton);
    second->timerCallback();
    EXPECT_EQ (q.lastPresetPath, first);
    EXPECT_EQ (bar.presetNameLabel.getText(), "First");

    second.reset();
    userRoot().deleteRecursively();
    factoryRoot.deleteRecursively();
}

//==============================================================================
// The timer: what each tick takes from the processor and hands to it.

TEST (EditorTimer, MeterRisesAtOnceAndFallsByTheTick)
{
    VlxAudioProcessor p;
    auto editor = openEditor (p);
    auto& meter = editor->commonControls.inputMeter;

    // A left peak of 1 shows as 1, and a right peak of 0.25 shows as 0.5.
    p.inputPeakLeft = 1.0f;
    p.inputPeakRight = 0.25f;
    editor->timerCallback();
    EXPECT_FLOAT_EQ (meter.shownLevels[0], 1.0f);
    EXPECT_FLOAT_EQ (meter.shownLevels[1], 0.5f);

    p.inputPeakLeft = 0.0f;
    p.inputPeakRight = 0.0f;
    // With no input the level falls by a factor of 0.95 each tick: 0.95 to the 14th is about
    // 0.488, shown as about 0.698.
    for (int tick = 0; tick < 14; ++tick)
        editor->timerCallback();
    EXPECT_NEAR (meter.levels[0], std::pow (0.95, 14.0), 1.0e-5);
    EXPECT_NEAR (meter.shownLevels[0], 0.698, 0.001);
    EXPECT_GT (meter.shownLevels[1], 0.0f);

    // A peak above full scale is shown at 1, not beyond it.
    p.outputPeakLeft = 3.0f; // over full scale
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->commonControls.outputMeter.shownLevels[0], 1.0f);
}

TEST (EditorTimer, LoudnessDisplayAndMatchOffset)
{
    VlxAudioProcessor p;
    auto editor = openEditor (p);
    auto& display = editor->commonControls.loudnessDisplay;

    struct Case { float difference, shown, proportion, offset; };
    // The shown value is held to -96..12 (-100 shows as -96, 20 as 12), while the match offset is
    // the unclamped negated difference: -100 gives 100.
    const Case cases[] = {
        { -100.0f, -96.0f, 0.0f, 100.0f },
        { 3.0f, 3.0f, 0.706f, -3.0f },
        { 0.0f, 0.0f, 0.624f, 0.0f },
        { 20.0f, 12.0f, 1.0f, -20.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.difference);
        p.loudnessDifference = c.difference;
        editor->timerCallback();
        EXPECT_FLOAT_EQ (display.value, c.shown);
        EXPECT_NEAR (display.proportion, c.proportion, 0.001);
        EXPECT_FLOAT_EQ (editor->commonControls.matchGainOffset, c.offset);
    }
}

TEST (EditorTimer, PadPositionReachesTheDotAndTheLabels)
{
    VlxAudioProcessor p;
    auto editor = openEditor (p);
    p.currentPadX = 0.5f;
    p.currentPadY = 0.25f;
    editor->timerCallback();
    // The dot's Y is flipped (0.25 → 0.75), while the labels show both coordinates in percent with
    // one decimal.
    EXPECT_EQ (editor->mainControls.valueDisplay.position, juce::Point<float> (0.5f, 0.75f));
    EXPECT_EQ (editor->mainControls.xValueLabel.getText(), "50.0");
    EXPECT_EQ (editor->mainControls.yValueLabel.getText(), "25.0");
}

TEST (EditorTimer, PlaybackSettingsAreHandedOverOnTheNextTick)
{
    VlxAudioProcessor p;
    auto editor = openEditor (p);
    auto& controls = editor->mainControls;

    // Synchronous notifications make the selections take effect before the tick.
    controls.directionSelector.setSelectedItemIndex (3, juce::sendNotificationSync);
    controls.modeSelector.setSelectedItemIndex (1, juce::sendNotificationSync);
    // Cleared so the tick's hand-over is the only thing that can set it.
    p.modSettingsChanged = false;
    editor->timerCallback();
    EXPECT_EQ (p.modDirection.load(), 3);
    EXPECT_EQ (p.modRateMode.load(), 1);
    EXPECT_TRUE (p.modSettingsChanged.load());

    // nothing changed: nothing is handed over again
    p.modSettingsChanged = false;
    // The selections are unchanged, so the second tick must not set the flag.
    editor->timerCallback();
    EXPECT_FALSE (p.modSettingsChanged.load());
}

// The staging path has one writer at a time: while the audio thread has not taken the last
// path, later edits wait in the editor.
TEST (EditorTimer, AnEditedPathIsHandedOverOnceTheAudioThreadTookTheLast)
{
    VlxAudioProcessor p;
    // Prepared so processBlock can run later in the test.
    p.prepareToPlay (48000.0, 256);
    auto editor = openEditor (p);
    editor->timerCallback();
    // The first tick's hand-over is cleared, leaving the path edit as the only change.
    p.modPathChanged = false;

    auto& pathEditor = editor->mainControls.pathEditor;
    // 300 by 300 puts both double-click points inside the pad.
    pathEditor.setBounds (0, 0, 300, 300);
    const int before = (int) pathEditor.modData.getProperty ("size");

    padtest::doubleClick (pathEditor, { 20.0f, 20.0f });
    ASSERT_TRUE (pathEditor.pathChanged);
    // The tick hands the edit over: the processor's flag is set, the editor's is cleared, and the
    // path has one more point.
    editor->timerCallback();
    EXPECT_TRUE (p.modPathChanged.load());
    EXPECT_FALSE (pathEditor.pathChanged);
    EXPECT_EQ ((int) p.modData.getProperty ("size"), before + 1);

    // the audio thread is not running: the second edit waits
    padtest::doubleClick (pathEditor, { 280.0f, 30.0f });
    // The processor's flag is still set, so the edit stays pending in the editor.
    editor->timerCallback();
    EXPECT_TRUE (pathEditor.pathChanged);
    EXPECT_EQ ((int) p.modData.getProperty ("size"), before + 1);

    // one block takes the path over; the next tick hands the waiting edit on
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    // One block takes the staged path and clears the flag.
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.modPathChanged.load());
    editor->timerCallback();
    EXPECT_EQ ((int) p.modData.getProperty ("size"), before + 2);
    EXPECT_FALSE (pathEditor.pathChanged);
}

TEST (EditorTimer, ALoadedPresetShowsOnTheNextTick)
{
    userRoot().deleteRecursively();
    // Four points (X3 = 0.7), direction 3 and rate mode 1.
    const auto preset = writeUserPreset ("Moving", "Orbit", 60.0f, 4, 3, 1);

    VlxAudioProcessor p;
    auto editor = openEditor (p);
    // A first tick before the load, so the next one sees only the loaded preset.
    editor->timerCallback();

    p.loadPreset (preset);
    editor->timerCallback();

    auto& controls = editor->mainControls;
    EXPECT_EQ ((int) controls.pathEditor.modData.getProperty ("size"), 4);
    EXPECT_NEAR ((double) controls.pathEditor.modData.getProperty ("X3"), 0.7, 1.0e-6);
    EXPECT_EQ (controls.directionSelector.getSelectedItemIndex(), 3);
    EXPECT_EQ (controls.modeSelector.getSelectedItemIndex(), 1);
    EXPECT_TRUE (controls.pathEditor.closedLoop);
    // Settings that came from a loaded preset are not queued to be handed back to the processor.
    EXPECT_FALSE (controls.playbackSettingsChanged.load());
    EXPECT_EQ (editor->presetControls.presetNameLabel.getText(), "Orbit");
    userRoot().deleteRecursively();
}
