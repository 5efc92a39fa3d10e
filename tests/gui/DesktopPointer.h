#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace guitest
{
    /** Puts a component on the (virtual) desktop in a window of its own and drives JUCE's own
        mouse source through the window's peer, as the platform layer does for a real pointer.
        Hover (isMouseOver, isMouseOverOrDragging), enter and exit, button states, drags and
        double clicks then behave exactly as under a user's hand. Needs a display (run the
        tests under scripts/with-display.sh). */
    class DesktopPointer
    {
    public:
        explicit DesktopPointer (juce::Component& topLevel);
        ~DesktopPointer();

        bool isReady() const noexcept { return peer != nullptr; }

        /** Moves the pointer (buttons up) to a point of any component inside the window. */
        void moveTo (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {});
        void moveToCentreOf (juce::Component& target, juce::ModifierKeys keys = {});
        /** Moves the pointer outside every child (the window's top-left corner). */
        void moveAway();

        /** Presses the left button where the pointer is, with the given keys held. */
        void press (juce::ModifierKeys keys = {});
        /** With the button held, moves by (dx, dy) pixels in steps, with the given keys held. */
        void dragBy (float dx, float dy, juce::ModifierKeys keys = {}, int steps = 4);
        void release (juce::ModifierKeys keys = {});

        /** A press and release at the pointer's position, far enough in time from the previous
            one that it never counts as a double click. */
        void click (juce::ModifierKeys keys = {});
        void doubleClick (juce::ModifierKeys keys = {});

    private:
        void send (juce::Point<float> positionInWindow, juce::ModifierKeys keys, bool buttonDown);

        juce::Component& window;
        juce::ComponentPeer* peer = nullptr;
        juce::Point<float> position;
        juce::int64 time = 0;
        bool down = false;
    };

    /** What a host sees of some parameters: value changes and gesture starts and ends. */
    class HostRecorder : private juce::AudioProcessorParameter::Listener
    {
    public:
        explicit HostRecorder (std::vector<juce::AudioProcessorParameter*> watched);
        ~HostRecorder() override;

        void clear();

        int valueChanges = 0, gestureStarts = 0, gestureEnds = 0;
        /** True when a value arrived while no gesture was open. */
        bool valueOutsideGesture = false;

    private:
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool starting) override;

        std::vector<juce::AudioProcessorParameter*> parameters;
        int openGestures = 0;
    };
}
