/*
 * Drives a SavePresetWindow the way a user would: a name and a category go into its fields, and a
 * click on save makes the window pick a target file under a user root inside a scratch folder and
 * then call onSave. The fixture's onSave handler counts each call and writes only into a file that
 * the window has already created. The cases check where each name lands and how
 * PresetFileNames::toSafeName rewrites or refuses names. They also check that an existing file
 * needs a second save, how the category list is built, that a failed save leaves nothing behind,
 * and the layout at scale one.
 */
#include "GuiTestSupport.h"
#include "MenuTestSupport.h"

#include "framework/TestEffect.h"
#include "framework/gui/LnFHelper.h"
#include "framework/gui/PresetFileNames.h"
#include "framework/gui/SavePresetWindow.h"

#include <gtest/gtest.h>

namespace
{
    // Each test gets a fresh scratch folder from menutest::TempFolder and counts handler calls in
    // saves, so a test can tell whether a click handed the save over.
    class SavePresetWindowTest : public ::testing::Test
    {
    protected:
        // The user root sits two levels down in the scratch folder, so that a name that climbed
        // out of it would still land in the scratch folder, where the test can see it.
        juce::File userRoot() const { return temp.root.getChildFile ("Documents/Tarnwick/Vexlune Keldrin/Presets"); }

        // The user root is created before the window is built, because right after construction
        // the window's categories already hold the root's subfolders. The 500 by 615 size is the
        // one whose child bounds LayoutAtScaleOne lists.
        std::unique_ptr<SavePresetWindow> makeWindow()
        {
            userRoot().createDirectory();
            auto window = std::make_unique<SavePresetWindow> (userRoot());
            window->setBounds (0, 0, 500, 615);
            window->setVisible (true);
            // the editor's handler: write the state into the file that the window made sure of
            window->onSave = [this, w = window.get()]
            {
                // The count goes up before the file check, so a call made without a file still
                // shows in saves.
                ++saves;
                // The handler never creates a file itself, so any file that appears under the root
                // was made by the window.
                if (w->presetFile.existsAsFile())
                    w->presetFile.replaceWithText ("<Parameters/>");
            };
            return window;
        }

        // Puts a name into the field as a paste would (so tabs and control characters arrive too),
        // through the field's input rules, and lets its change notice arrive.
        void typeName (SavePresetWindow& window, const juce::String& name)
        {
            // Clearing without notification and then inserting at the caret sends the text through
            // the editor's input filter and length limit, which a plain setText would not do.
            window.nameEditor.setText ({}, false);
            window.nameEditor.insertTextAtCaret (name);
            // The editor's change notice arrives as a posted message, so the window only sees the
            // new name, and hides any warning, once pending messages have run.
            guitest::dispatchPendingMessages();
        }

        // A path below the user root, joined as text: juce::File::getChildFile would read a
        // leading '~' as a home folder.
        juce::File underRoot (const juce::String& relativePath) const
        {
            return juce::File (userRoot().getFullPathName() + "/" + relativePath);
        }

        void setCategory (SavePresetWindow& window, const juce::String& category)
        {
            // No notification is sent, so this alone hides no warning; the window reads the box
            // text when save is clicked.
            window.categoryBox.setText (category, juce::dontSendNotification);
        }

        juce::SharedResourcePointer<LnFHelper> lnf;
        // Every path the tests check lies inside this folder, and its listing is what the
        // outside-the-root check compares.
        menutest::TempFolder temp;
        int saves = 0;
    };
}

// All cases share one window and their files stay in place, so every target must differ; a
// repeated target would raise the overwrite warning instead of saving.
TEST_F (SavePresetWindowTest, NameAndCategoryGiveTheTargetFile)
{
    // The category list shows this folder as "ambient", yet saving with category "ambient" makes a
    // new folder of that name, because the typed text is used as it stands.
    temp.folder ("Documents/Tarnwick/Vexlune Keldrin/Presets/ambient.old");
    struct Case { const char* name; const char* category; const char* target; };
    const Case cases[] = {
        { "Lush", "", "Lush.twvp" },
        { "Lush", "Pads", "Pads/Lush.twvp" },                 // the folder is made
        { "Lush", "ambient", "ambient/Lush.twvp" },           // not into ambient.old
        { "Warm Pad 2", "My Sounds", "My Sounds/Warm Pad 2.twvp" },
        { " Leading blank", "", " Leading blank.twvp" },       // ordinary names stay as typed
        { ".hidden", "", ".hidden.twvp" },
        { "Ünïcödé ♪", "Käse", "Käse/Ünïcödé ♪.twvp" },
        { "~home", "", "~home.twvp" },                         // stays in the root, not in a home folder
    };

    const auto window = makeWindow();
    for (const auto& c : cases)
    {
        setCategory (*window, c.category);
        typeName (*window, c.name);
        const auto before = saves;
        menutest::click (window->saveButton);
        // Every target is new, so one click gives exactly one handler call with no overwrite
        // warning.
        EXPECT_EQ (saves, before + 1) << c.name;
        EXPECT_EQ (window->presetFile.getFullPathName(), underRoot (c.target).getFullPathName()) << c.name;
        EXPECT_TRUE (underRoot (c.target).existsAsFile()) << c.target;
    }
}

// A null target means the name or the category reduces to nothing, and the window must refuse with
// its message rather than with the overwrite warning.
TEST_F (SavePresetWindowTest, HostileNamesStayInsideTheUserRootOrSaveNothing)
{
    // nothing may appear outside the user root, and what appears inside is listed here
    struct Case { const char* name; const char* category; const char* target; };
    // Only separators, reserved characters and control characters are replaced, and trailing dots
    // and blanks are dropped. So "../x" becomes ".._x" and the category "../.." becomes ".._.."
    // and then ".._", while ".." and " . " shrink to nothing. Reserved device stems get a '_'
    // before any extension: "lpt1.x" gives "lpt1_.x".
    const Case cases[] = {
        { "../x", "", ".._x.twvp" },
        { "../../../../escape", "", ".._.._.._.._escape.twvp" },
        { "a/b", "", "a_b.twvp" },
        { "a\\b", "", "a_b.twvp" },
        { "/abs/path", "", "_abs_path.twvp" },
        { "..", "", nullptr },
        { ".", "", nullptr },
        { "...", "", nullptr },
        { "Lush.", "", "Lush.twvp" },
        { "Lush . .", "", "Lush.twvp" },
        { "Lush   ", "", "Lush.twvp" },
        { "   ", "", nullptr },
        { "a:b*c?d\"e<f>g|h", "", "a_b_c_d_e_f_g_h.twvp" },
        { "tab\there", "", "tab_here.twvp" },
        { "CON", "", "CON_.twvp" },
        { "lpt1.x", "", "lpt1_.x.twvp" },
        { "Lush", "..", nullptr },
        { "Lush", "../..", ".._/Lush.twvp" },
        { "Lush", "/etc", "_etc/Lush.twvp" },
        { "Lush", "a/b", "a_b/Lush.twvp" },
        { "Lush", "Pads.", "Pads/Lush.twvp" },
        { "Lush", " . ", nullptr },
        { "~root", "~", "~/~root.twvp" },
    };

    const auto window = makeWindow();
    // Lists every scratch path outside the user root; comparing it with the listing taken before
    // the loop catches any file or folder a case created elsewhere.
    const auto outside = [this]
    {
        juce::StringArray listing;
        for (const auto& p : temp.listing())
            if (! p.startsWith ("Documents/Tarnwick/Vexlune Keldrin/Presets/"))
                listing.add (p);
        return listing;
    };
    const auto outsideBefore = outside();

    for (const auto& c : cases)
    {
        // Emptying the root before each case keeps an earlier case's file from turning this one
        // into an overwrite warning.
        userRoot().deleteRecursively();
        userRoot().createDirectory();
        setCategory (*window, c.category);
        typeName (*window, c.name);
        const auto before = saves;
        menutest::click (window->saveButton);

        if (c.target == nullptr)
        {
            // A refused name shows messageLabel and not warningLabel, and the handler is not
            // called.
            EXPECT_EQ (saves, before) << "'" << c.name << "' in '" << c.category << "' must save nothing";
            EXPECT_TRUE (window->messageLabel.isVisible()) << c.name;
            EXPECT_FALSE (window->warningLabel.isVisible()) << c.name;
        }
        else
        {
            EXPECT_EQ (saves, before + 1) << c.name;
            EXPECT_EQ (window->presetFile.getFullPathName(), underRoot (c.target).getFullPathName()) << "'" << c.name << "' in '" << c.category << "'";
            EXPECT_TRUE (window->presetFile.existsAsFile()) << c.target;
            // isAChildOf compares resolved paths, so it confirms containment even where the
            // rewritten name still holds dots.
            EXPECT_TRUE (window->presetFile.isAChildOf (userRoot()));
        }
        EXPECT_EQ (outside(), outsideBefore) << "'" << c.name << "' in '" << c.category << "' wrote outside the user root";
    }
}

// The 5 is the length of ".twvp". A name is kept up to 250 UTF-8 bytes, so the file name stays
// within 255 bytes, and a longer name becomes empty instead of being cut. 84 notes of 3 bytes each
// make 252 bytes, so they give "". Reserved stems match without regard to case ("aux"), but "COM0"
// and "CONSOLE" are not reserved.
TEST_F (SavePresetWindowTest, SafeNameRules)
{
    struct Case { juce::String typed; juce::String safe; };
    const Case cases[] = {
        { "Lush Hall", "Lush Hall" }, { "Preset (2) - [take 3] & more!", "Preset (2) - [take 3] & more!" },
        { "a/b", "a_b" }, { "..", "" }, { "Lush..", "Lush" }, { "x\x7f", "x_" },
        { "aux", "aux_" }, { "COM9.bak", "COM9_.bak" }, { "COM0", "COM0" }, { "CONSOLE", "CONSOLE" },
        { juce::String::repeatedString ("a", 250), juce::String::repeatedString ("a", 250) },
        { juce::String::repeatedString ("a", 251), "" },                                   // no room for ".twvp"
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xe2\x99\xaa"), 84), "" }, // 252 bytes of notes
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetFileNames::toSafeName (c.typed, 5), c.safe) << c.typed;
}

TEST_F (SavePresetWindowTest, OverwriteNeedsASecondSave)
{
    const auto existing = userRoot().getChildFile ("Pads/Lush.twvp");
    existing.create();
    existing.replaceWithText ("old");
    // A second existing Lush under Keys means that switching category later still points at an
    // existing file and warns.
    userRoot().getChildFile ("Keys/Lush.twvp").create();

    const auto window = makeWindow();
    setCategory (*window, "Pads");
    typeName (*window, "Lush");

    // The first click only warns: no handler call, and the old content is intact.
    menutest::click (window->saveButton);
    EXPECT_TRUE (window->warningLabel.isVisible());
    EXPECT_EQ (saves, 0);
    EXPECT_EQ (existing.loadFileAsString(), "old");

    // A second click with no edit in between confirms, and the handler overwrites the file.
    menutest::click (window->saveButton);
    EXPECT_EQ (saves, 1) << "the second save confirms";
    EXPECT_EQ (existing.loadFileAsString(), "<Parameters/>");

    // any edit in between asks again: a typed character, or another category
    window->warningLabel.setVisible (false);
    // With the warning hidden by hand, this click finds the file again and re-arms the warning, so
    // the steps below start from a pending overwrite.
    menutest::click (window->saveButton);
    ASSERT_TRUE (window->warningLabel.isVisible());
    // Typing and then erasing a character leaves the name "Lush" unchanged, which shows that any
    // edit, and not only a changed name, drops the pending confirmation.
    menutest::type (window->nameEditor, "x");
    menutest::press (window->nameEditor, juce::KeyPress (juce::KeyPress::backspaceKey));
    guitest::dispatchPendingMessages();
    EXPECT_FALSE (window->warningLabel.isVisible()) << "typing hides the warning";
    // press reports whether the key was handled. Because the edit dropped the confirmation, Return
    // warns again instead of saving.
    EXPECT_TRUE (menutest::press (window->nameEditor, juce::KeyPress (juce::KeyPress::returnKey)));
    guitest::dispatchPendingMessages();
    EXPECT_TRUE (window->warningLabel.isVisible()) << "Return saves like the button: warned again";
    EXPECT_EQ (saves, 1);

    // Item ids are list index plus one, so this selects Keys; sendNotificationSync runs the box's
    // change handling at once.
    window->categoryBox.setSelectedId (window->categories.indexOf ("Keys") + 1, juce::sendNotificationSync);
    EXPECT_FALSE (window->warningLabel.isVisible()) << "a category change hides the warning";
    EXPECT_EQ (window->categoryBox.getText(), "Keys");
    menutest::click (window->saveButton);
    EXPECT_TRUE (window->warningLabel.isVisible());
    EXPECT_EQ (saves, 1);
}

// Typing 97 or 120 characters leaves 96 in the field. The last 96-character name has no category,
// so it saves straight into the root.
TEST_F (SavePresetWindowTest, NameTakesAtMost96Characters)
{
    const auto window = makeWindow();
    for (const auto length : { 95, 96, 97, 120 })
    {
        window->nameEditor.setText ({}, false);
        menutest::type (window->nameEditor, juce::String::repeatedString ("n", length));
        EXPECT_EQ (window->nameEditor.getText().length(), juce::jmin (length, 96)) << length;
    }

    menutest::click (window->saveButton);
    EXPECT_TRUE (userRoot().getChildFile (juce::String::repeatedString ("n", 96) + ".twvp").existsAsFile());
}

TEST_F (SavePresetWindowTest, EscapeAndTheCloseButtonCloseWithoutSaving)
{
    const auto window = makeWindow();
    typeName (*window, "Lush");
    // Escape in the name field is handled: it hides the window without calling onSave.
    EXPECT_TRUE (menutest::press (window->nameEditor, juce::KeyPress (juce::KeyPress::escapeKey)));
    guitest::dispatchPendingMessages();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (saves, 0);
    EXPECT_FALSE (userRoot().getChildFile ("Lush.twvp").exists());

    window->setVisible (true);
    menutest::click (window->closeButton);
    EXPECT_FALSE (window->isVisible());
    // closeButton toggles on each click, so one click leaves it on.
    EXPECT_TRUE (window->closeButton.getToggleState()) << "the X keeps its toggled look after an odd number of clicks";
    EXPECT_EQ (saves, 0);
}

TEST_F (SavePresetWindowTest, EmptyNameDoesNothing)
{
    const auto window = makeWindow();
    menutest::click (window->saveButton);
    EXPECT_EQ (saves, 0);
    EXPECT_FALSE (window->messageLabel.isVisible());
    // The listing is checked as non-empty so that the zero count under the root cannot pass merely
    // because the scratch folder holds nothing.
    EXPECT_TRUE (temp.listing().size() > 0 && userRoot().getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0);
}

TEST_F (SavePresetWindowTest, CategoryListIsTheSortedSubFoldersThenAddNew)
{
    // The entry for ambient.old drops the extension, and loose.twvp, being a file, is not offered.
    for (const auto* folder : { "drums", "Bass", "ambient.old" })
        userRoot().getChildFile (folder).createDirectory();
    userRoot().getChildFile ("loose.twvp").create();

    const auto window = makeWindow();
    // The order ignores case: "ambient", "Bass", "drums".
    EXPECT_EQ (window->categories, juce::StringArray ({ "ambient", "Bass", "drums" }));
    ASSERT_EQ (window->categoryBox.getNumItems(), 4);
    EXPECT_EQ (window->categoryBox.getItemText (3), "Add New...");
    // "Add New..." takes 1000 plus the category count plus one: 3 categories give 1004, and 250
    // give 1251.
    EXPECT_EQ (window->categoryBox.getItemId (3), 1004);
    EXPECT_EQ (window->categoryBox.getItemId (0), 1);
    EXPECT_EQ (window->categoryBox.getText(), "") << "nothing selected at first";

    // "Add New..." empties the text and opens its editor; with nothing typed the preset goes to the root
    window->categoryBox.setSelectedId (1, juce::dontSendNotification);
    window->categoryBox.setSelectedId (1004, juce::sendNotificationSync);
    EXPECT_EQ (window->categoryBox.getText(), "");
    // Choosing "Add New..." leaves no item selected (id 0) and empty text, and opens the box's
    // label editor for a new name.
    EXPECT_EQ (window->categoryBox.getSelectedId(), 0);
    juce::TextEditor* categoryEditor = nullptr;
    // The ComboBox shows its text through a child Label, so the open editor is reached through
    // that label.
    for (auto* child : window->categoryBox.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            categoryEditor = label->getCurrentTextEditor();
    ASSERT_NE (categoryEditor, nullptr) << "the category's editor is open for a new name";

    // the user leaves the new category empty (Return), then names the preset and saves
    menutest::press (*categoryEditor, juce::KeyPress (juce::KeyPress::returnKey));
    guitest::dispatchPendingMessages();
    typeName (*window, "Root Preset");
    menutest::click (window->saveButton);
    EXPECT_EQ (window->presetFile.getFullPathName(), userRoot().getChildFile ("Root Preset.twvp").getFullPathName());
}

TEST_F (SavePresetWindowTest, AtMost250CategoriesAreOffered)
{
    for (int i = 0; i < 300; ++i)
        userRoot().getChildFile ("Folder " + juce::String (i)).createDirectory();

    const auto window = makeWindow();
    // 300 folders are cut down to 250 entries, and comparing with a sorted copy shows that the
    // kept entries stay in sorted order.
    EXPECT_EQ (window->categories.size(), 250);
    EXPECT_EQ (window->categoryBox.getItemId (250), 1251);
    EXPECT_EQ (window->categoryBox.getItemText (250), "Add New...");
    auto sorted = window->categories;
    sorted.sort (true);
    EXPECT_EQ (sorted, window->categories);
}

TEST_F (SavePresetWindowTest, AFailedSaveLeavesNothingAndSaysSo)
{
    const auto window = makeWindow();

    // a file stands where the category folder would go: the folder cannot be made
    userRoot().getChildFile ("Pads").replaceWithText ("not a folder");
    setCategory (*window, "Pads");
    typeName (*window, "Lush");
    menutest::click (window->saveButton);
    EXPECT_EQ (saves, 0) << "no handler call for a file that is not there";
    EXPECT_TRUE (window->messageLabel.isVisible());
    EXPECT_EQ (window->messageLabel.getText(), SavePresetWindow::notCreatedMessage);
    EXPECT_EQ (userRoot().getChildFile ("Pads").loadFileAsString(), "not a folder") << "the file in the way is left alone";

    // a folder stands where the preset file would go
    userRoot().getChildFile ("Lush.twvp").createDirectory();
    setCategory (*window, "");
    typeName (*window, "Lush");
    EXPECT_FALSE (window->messageLabel.isVisible()) << "typing hides the message";
    menutest::click (window->saveButton);
    EXPECT_EQ (saves, 0);
    // A folder in the way gets its own message, not the overwrite warning.
    EXPECT_EQ (window->messageLabel.getText(), SavePresetWindow::folderInTheWayMessage);
    EXPECT_FALSE (window->warningLabel.isVisible());

    // the handler wrote nothing (a full disk, say): the empty new file and its new folder go
    window->onSave = [&] { ++saves; window->setVisible (false); };
    setCategory (*window, "New Category");
    typeName (*window, "Unwritten");
    menutest::click (window->saveButton);
    EXPECT_EQ (saves, 1);
    EXPECT_FALSE (userRoot().getChildFile ("New Category/Unwritten.twvp").exists());
    EXPECT_FALSE (userRoot().getChildFile ("New Category").exists());
    EXPECT_TRUE (window->isVisible()) << "the window comes back to say what happened";
    EXPECT_EQ (window->messageLabel.getText(), SavePresetWindow::notWrittenMessage);
    EXPECT_TRUE (window->messageLabel.isVisible());
}

TEST_F (SavePresetWindowTest, TheEditorsWriteGivesALoadablePreset)
{
    TestEffect processor;
    // mix is set away from what TestEffect starts with, so reading 23 back proves the preset file
    // carried the state.
    setRawParameter (processor, "mix", 23.0f);

    const auto window = makeWindow();
    // The handler writes the processor's state as XML into the file that the window created.
    window->onSave = [&]
    {
        if (window->presetFile.existsAsFile())
            processor.getStateAsXml()->writeTo (window->presetFile);
    };
    setCategory (*window, "Pads");
    typeName (*window, "Written");
    menutest::click (window->saveButton);

    TestEffect other;
    other.loadPreset (userRoot().getChildFile ("Pads/Written.twvp"));
    EXPECT_FLOAT_EQ (other.valueTreeState.getRawParameterValue ("mix")->load(), 23.0f);
    // The listing is searched for "tmp" so that a stray temporary file anywhere in the scratch
    // folder fails the test.
    EXPECT_EQ (temp.listing().joinIntoString ("|").contains ("tmp"), false) << "no temporary file is left";
}

TEST_F (SavePresetWindowTest, LayoutAtScaleOne)
{
    // The expected bounds are those at the 500 by 615 size set in makeWindow; a change to the
    // window's layout must update these numbers.
    const auto window = makeWindow();
    struct Case { juce::Component& c; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { window->closeButton, { 473, 5, 22, 22 } }, { window->titleLabel, { 87, 66, 326, 30 } },
        { window->categoryLabel, { 125, 121, 250, 25 } }, { window->categoryBox, { 125, 148, 250, 36 } },
        { window->nameLabel, { 125, 198, 250, 25 } }, { window->nameEditor, { 125, 226, 250, 36 } },
        { window->saveButton, { 192, 278, 115, 36 } }, { window->warningLabel, { 112, 328, 275, 66 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.bounds) << c.c.getName();

    EXPECT_FLOAT_EQ (window->titleLabel.getFont().getHeight(), 26.0f);
    EXPECT_TRUE (window->titleLabel.getFont().isBold());
    EXPECT_FLOAT_EQ (window->warningLabel.getFont().getHeight(), 15.0f);
    EXPECT_EQ (window->warningLabel.getText(), "Warning! Preset already exists. Overwrite? \n [click save again to confirm]");
}
