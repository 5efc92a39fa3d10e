#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** How a folder is shown in the desktop's file browser. Components that open folders hold one
    of these, so a test can see what would be opened without starting a file browser. */
using FolderOpener = std::function<void (const juce::File& folder)>;

/** Hands an existing folder to the desktop's opener (xdg-open on Linux, the platform's file
    browser elsewhere). The path goes to the opener as one argument, never through a shell,
    so no character of a folder name can turn into a command. */
void openFolderInFileBrowser (const juce::File& folder);
