#pragma once

#include <cstdint>
#include <vector>

// Thin calls into the X server, kept apart from JUCE's headers (Xlib's macros clash with them).
namespace x11capture
{
    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<uint32_t> argb; // row by row, opaque
    };

    /** What the screen shows inside a mapped window, its child windows (an embedded plug-in view)
        included. Empty when the window cannot be read. */
    Pixels grab (unsigned long window);

    /** Moves the pointer to a screen position and clicks the left button there, through XTest, as
        a user's click arrives (it reaches whichever window lies under the pointer). */
    bool clickAt (int screenX, int screenY);
}
