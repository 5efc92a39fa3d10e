/*
 * Builds synthetic mouse events and hands them straight to a component's mouse handlers, so pad
 * tests can script presses, drags, releases, double clicks and alt clicks without a real pointer.
 * HostView listens to one parameter and counts value changes and gesture starts and ends, noting
 * each change that arrives while no gesture is open. setPlain and getPlain move between plain
 * values and the parameter's normalised range through the processor's value tree state.
 * PlayingHead reports a transport that is always playing at its bpm and ppq, and writePath stores
 * a point list as numbered X and Y properties.
 */
#include "PadTestSupport.h"

namespace padtest
{
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                                 int clicks, juce::ModifierKeys mods, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        // The component is both the event and the originating component, so positions are in its
        // own coordinates; the event time and press time are the same instant, and orientation,
        // rotation and both tilts are zero.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, downPosition, now, clicks, dragged);
    }

    void press (juce::Component& c, juce::Point<float> position, int clicks, juce::ModifierKeys mods)
    {
        c.mouseDown (mouseEvent (c, position, position, clicks, mods));
    }

    void dragTo (juce::Component& c, juce::Point<float> downPosition, juce::Point<float> position)
    {
        // A drag always carries the left button and dragged=true, and keeps the original press
        // point as the down position so the component can measure how far the pointer moved from
        // it.
        c.mouseDrag (mouseEvent (c, position, downPosition, 1, juce::ModifierKeys::leftButtonModifier, true));
    }

    void release (juce::Component& c, juce::Point<float> downPosition, juce::Point<float> position, int clicks)
    {
        // The release carries no modifiers because the button is up, and it counts as dragged only
        // if the pointer moved: releasing at the press point gives false.
        c.mouseUp (mouseEvent (c, position, downPosition, clicks, juce::ModifierKeys(), position != downPosition));
    }

    void pressDragRelease (juce::Component& c, juce::Point<float> from, const std::vector<juce::Point<float>>& through)
    {
        // Each drag reports `from` as its down position, and the release lands on the last drag
        // target; an empty `through` leaves `last` at `from`, which makes the gesture a plain
        // click.
        press (c, from);
        auto last = from;
        for (auto p : through)
        {
            dragTo (c, from, p);
            last = p;
        }
        release (c, from, last);
    }

    void doubleClick (juce::Component& c, juce::Point<float> position)
    {
        press (c, position, 1);
        release (c, position, position, 1);
        // The second press carries a click count of 2, matching the order described for the double
        // click.
        press (c, position, 2);
        release (c, position, position, 2);
        // The double-click callback comes last, after the second release.
        c.mouseDoubleClick (mouseEvent (c, position, position, 2, juce::ModifierKeys()));
    }

    void altClick (juce::Component& c, juce::Point<float> position)
    {
        // Alt is combined with the left button so the press still reads as a left click, just with
        // alt held.
        const juce::ModifierKeys alt (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
        press (c, position, 1, alt);
        release (c, position, position, 1);
    }

    // Registers on construction and unregisters in the destructor, so a HostView has to be
    // destroyed before its parameter.
    HostView::HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    HostView::~HostView() { parameter.removeListener (this); }

    void HostView::parameterValueChanged (int, float)
    {
        ++valueChanges;
        // A change counts as outside a gesture when the most recent gesture call was an end, or
        // when no gesture call has come yet.
        if (! inGesture)
            ++changesOutsideGesture;
    }

    void HostView::parameterGestureChanged (int, bool starting)
    {
        // inGesture follows only the latest call, so a single end closes the gesture even if
        // several starts came before it.
        ++(starting ? gestureStarts : gestureEnds);
        inGesture = starting;
    }

    void setPlain (OrvanEffectProcessor& p, const juce::String& id, float plainValue)
    {
        auto* parameter = p.valueTreeState.getParameter (id);
        // The plain value is mapped into 0..1 by the parameter's own range and then set with host
        // notification, so listeners such as HostView see it as a value change.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float getPlain (OrvanEffectProcessor& p, const juce::String& id)
    {
        // The raw atomic value is already in plain units, so no conversion back from 0..1 is
        // needed.
        return p.valueTreeState.getRawParameterValue (id)->load();
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> PlayingHead::getPosition() const
    {
        // Only bpm, the playing flag and ppq are set; every other field of the position stays
        // unset.
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        return info;
    }

    void writePath (juce::ValueTree& tree, const std::vector<juce::Point<float>>& points)
    {
        // Old properties are cleared first so a shorter path leaves nothing behind: writing 2
        // points over 5 removes X2 to X4 and Y2 to Y4.
        tree.removeAllProperties (nullptr);
        tree.setProperty ("size", (int) points.size(), nullptr);
        for (size_t i = 0; i < points.size(); ++i)
        {
            // Keys are X0, Y0, X1, Y1 and so on, with the point count stored under "size".
            tree.setProperty ("X" + juce::String ((int) i), points[i].x, nullptr);
            tree.setProperty ("Y" + juce::String ((int) i), points[i].y, nullptr);
        }
    }
}
