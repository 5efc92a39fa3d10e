/*
 * On Linux, these tests check that openFolderInFileBrowser hands a folder's path to xdg-open as
 * one argument and opens nothing for a missing path or a plain file. FakeOpener writes a shell
 * script named xdg-open into a bin folder and puts that folder first on PATH. The script records
 * its first argument in opened.txt, and PATH is restored when FakeOpener is destroyed.
 */
#include "MenuTestSupport.h"

#include "framework/gui/FolderOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if JUCE_LINUX
namespace
{
    // Puts a stand-in "xdg-open" first on the search path for the length of a test.
    struct FakeOpener
    {
        explicit FakeOpener (const juce::File& folder) : bin (folder.getChildFile ("bin")), record (folder.getChildFile ("opened.txt"))
        {
            bin.createDirectory();
            const auto script = bin.getChildFile ("xdg-open");
            // The script writes to a ".part" file and then renames it, so once opened.txt exists
            // it already holds the whole argument.
            script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + ".part'\nmv '"
                                    + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                    false, false, "\n");
            script.setExecutePermission (true);

            // If PATH is unset, oldPath stays empty and the new PATH is just the bin folder
            // followed by a colon.
            if (const auto* old = std::getenv ("PATH"))
                oldPath = old;
            ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        }

        ~FakeOpener() { ::setenv ("PATH", oldPath.toRawUTF8(), 1); }

        /** What the stand-in was asked to open, once it has run (empty when it never ran). */
        juce::String waitForOpenedPath() const
        {
            // Polls up to 200 times with 10 ms between checks, about 2 s in all. loadFileAsString
            // then gives an empty string if the file never appeared.
            for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
                juce::Thread::sleep (10);
            return record.loadFileAsString();
        }

        juce::File bin, record;
        juce::String oldPath;
    };
}

TEST (FolderOpener, HandsTheFolderOverAsOneArgumentWithoutAShell)
{
    menutest::TempFolder temp;
    FakeOpener opener (temp.root);

    // a folder name that a shell would read as a command
    const auto folder = temp.folder ("Docs/a\"b $(touch pwned) `touch pwned2`; touch pwned3 'c");
    openFolderInFileBrowser (folder);

    EXPECT_EQ (opener.waitForOpenedPath(), folder.getFullPathName());
    // Any touch run by a shell would create these files relative to the working directory, so
    // their absence means no part of the name was run.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned3").exists());
}

TEST (FolderOpener, OpensNothingThatIsNotAFolder)
{
    menutest::TempFolder temp;
    FakeOpener opener (temp.root);

    openFolderInFileBrowser (temp.root.getChildFile ("missing"));
    openFolderInFileBrowser (temp.file ("a-file.txt"));
    // A fixed 200 ms gives any launched opener time to write its record before the check.
    juce::Thread::sleep (200);
    EXPECT_FALSE (opener.record.exists());
}
#endif
