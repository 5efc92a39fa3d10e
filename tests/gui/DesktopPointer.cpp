#include "DesktopPointer.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// Xlib keeps tables (locale, input method, resource database) for the life of the process and
// never frees them; JUCE unloads the X libraries at shutdown, so without the suppression and the
// libraries kept mapped (see below), LeakSanitizer reports them as leaks of unknown origin.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libxcb.so\nleak:libXext.so\nleak:libXrandr.so\nleak:libXcursor.so\n"
           "leak:libXrender.so\nleak:libXinerama.so\n";
}

namespace
{
    // Marks the X libraries that JUCE opened as never to be unloaded, so that a leak report
    // names them (and the suppression above applies) instead of an unmapped address.
    void keepWindowSystemLibrariesMapped()
    {
        for (const auto* name : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrender.so.1", "libXrandr.so.2" })
            dlopen (name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

namespace guitest
{
    DesktopPointer::DesktopPointer (juce::Component& topLevel)
        : window (topLevel), time (juce::Time::currentTimeMillis())
    {
        // A temporary (override-redirect) window: no window manager moves or resizes it.
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        peer = window.getPeer();
        keepWindowSystemLibrariesMapped();
        if (peer == nullptr)
            ADD_FAILURE() << "no window: run the GUI tests under scripts/with-display.sh";
        dispatchPendingMessages();
    }

    DesktopPointer::~DesktopPointer()
    {
        if (down)
            release();
        moveAway();
        juce::ModifierKeys::currentModifiers = {};
        window.removeFromDesktop();
        dispatchPendingMessages();
    }

    void DesktopPointer::send (juce::Point<float> positionInWindow, juce::ModifierKeys keys, bool buttonDown)
    {
        if (peer == nullptr)
            return;

        position = positionInWindow;
        down = buttonDown;
        time += 15;
        const auto mods = keys.withoutMouseButtons().withFlags (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
        // The platform layer publishes the keys and buttons before it hands the event over.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInWindow, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void DesktopPointer::moveTo (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys)
    {
        send (window.getLocalPoint (&target, local), keys, false);
    }

    void DesktopPointer::moveToCentreOf (juce::Component& target, juce::ModifierKeys keys)
    {
        moveTo (target, target.getLocalBounds().toFloat().getCentre(), keys);
    }

    void DesktopPointer::moveAway()
    {
        send ({ 0.5f, 0.5f }, {}, false);
    }

    void DesktopPointer::press (juce::ModifierKeys keys)
    {
        send (position, keys, true);
    }

    void DesktopPointer::dragBy (float dx, float dy, juce::ModifierKeys keys, int steps)
    {
        const auto start = position;
        for (int i = 1; i <= steps; ++i)
            send (start + juce::Point<float> (dx, dy) * ((float) i / (float) steps), keys, true);
    }

    void DesktopPointer::release (juce::ModifierKeys keys)
    {
        send (position, keys, false);
    }

    void DesktopPointer::click (juce::ModifierKeys keys)
    {
        time += 1000;
        press (keys);
        release (keys);
    }

    void DesktopPointer::doubleClick (juce::ModifierKeys keys)
    {
        time += 1000;
        press (keys);
        release (keys);
        press (keys);
        release (keys);
    }

    //==============================================================================
    HostRecorder::HostRecorder (std::vector<juce::AudioProcessorParameter*> watched)
        : parameters (std::move (watched))
    {
        for (auto* p : parameters)
            p->addListener (this);
    }

    HostRecorder::~HostRecorder()
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }

    void HostRecorder::clear()
    {
        valueChanges = gestureStarts = gestureEnds = openGestures = 0;
        valueOutsideGesture = false;
    }

    void HostRecorder::parameterValueChanged (int, float)
    {
        ++valueChanges;
        if (openGestures <= 0)
            valueOutsideGesture = true;
    }

    void HostRecorder::parameterGestureChanged (int, bool starting)
    {
        if (starting)
        {
            ++gestureStarts;
            ++openGestures;
        }
        else
        {
            ++gestureEnds;
            --openGestures;
        }
    }
}
