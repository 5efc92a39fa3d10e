#include "framework/gui/FolderOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
    juce::File findOnSearchPath (const juce::String& program)
    {
        const auto* path = std::getenv ("PATH");
        auto folders = juce::StringArray::fromTokens (path != nullptr ? juce::String (path) : juce::String ("/usr/bin:/bin"), ":", {});

        for (const auto& folder : folders)
        {
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile (program);
            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    // JUCE's own opener builds a shell command line from the path; this one passes the path as
    // an argument. The opener runs in a grandchild that nobody needs to wait for, so the host
    // is left without a zombie process.
    void launchDetached (const juce::File& program, const juce::File& folder)
    {
        const juce::String programPath = program.getFullPathName();
        const juce::String folderPath = folder.getFullPathName();
        const char* const argv[] = { programPath.toRawUTF8(), folderPath.toRawUTF8(), nullptr };

        const auto child = ::fork();
        if (child == 0)
        {
            ::setsid();
            if (::fork() == 0)
                ::execv (argv[0], const_cast<char* const*> (argv));
            ::_exit (0);
        }

        if (child > 0)
        {
            int status = 0;
            ::waitpid (child, &status, 0);
        }
    }
#endif
} // namespace

void openFolderInFileBrowser (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

#if JUCE_LINUX || JUCE_BSD
    if (const auto opener = findOnSearchPath ("xdg-open"); opener != juce::File())
        launchDetached (opener, folder);
#else
    folder.startAsProcess();
#endif
}
