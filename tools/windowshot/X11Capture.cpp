/*
 * Reads a window's pixels from the X server as opaque ARGB values, and sends a left click there
 * through the XTest extension. Each call opens its own connection to the default display and
 * closes it before returning, so the two functions share no state.
 */
#include "X11Capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace x11capture
{
    Pixels grab (unsigned long window)
    {
        // A width of 0 is the failure signal that callers check.
        Pixels result;
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return result;

        XWindowAttributes attributes {};
        // Only a viewable window is read; an unmapped one gives the empty result.
        if (XGetWindowAttributes (display, (Window) window, &attributes) != 0 && attributes.map_state == IsViewable)
        {
            if (XImage* image = XGetImage (display, (Window) window, 0, 0, (unsigned) attributes.width,
                                           (unsigned) attributes.height, AllPlanes, ZPixmap))
            {
                result.width = attributes.width;
                result.height = attributes.height;
                result.argb.resize ((size_t) result.width * (size_t) result.height);
                // Keeps each pixel's low 24 bits as its colour and forces alpha to opaque.
                for (int y = 0; y < result.height; ++y)
                    for (int x = 0; x < result.width; ++x)
                        result.argb[(size_t) y * (size_t) result.width + (size_t) x]
                            = 0xff000000u | (uint32_t) (XGetPixel (image, x, y) & 0xffffffu);
                XDestroyImage (image);
            }
        }

        XCloseDisplay (display);
        return result;
    }

    bool clickAt (int screenX, int screenY)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        const bool available = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;
        if (available)
        {
            // Moving the pointer first makes the press and release land at that point.
            XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            // Sends the queued fake events before the connection closes.
            XFlush (display);
        }

        XCloseDisplay (display);
        return available;
    }
}
