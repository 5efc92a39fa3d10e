#pragma once

#include "framework/processor/PluginProcessorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Mouse gestures, a host's view of parameters and a processor without an effect, for the
    tests of the pad area. */
namespace padtest
{
    /** A mouse event on the component at a position in its own coordinates. */
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                                 int clicks = 1, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 bool dragged = false);

    void press (juce::Component&, juce::Point<float> position, int clicks = 1,
                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void dragTo (juce::Component&, juce::Point<float> downPosition, juce::Point<float> position);
    void release (juce::Component&, juce::Point<float> downPosition, juce::Point<float> position, int clicks = 1);

    /** Press, drag through each position in turn, release. */
    void pressDragRelease (juce::Component&, juce::Point<float> from, const std::vector<juce::Point<float>>& through);

    /** The events of a double click as JUCE delivers them: down, up, a second down, up, double click. */
    void doubleClick (juce::Component&, juce::Point<float> position);

    void altClick (juce::Component&, juce::Point<float> position);

    /** What a host sees of one parameter: value changes and gesture starts and ends. */
    struct HostView : juce::AudioProcessorParameter::Listener
    {
        explicit HostView (juce::AudioProcessorParameter& p);
        ~HostView() override;

        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool starting) override;

        void reset() { valueChanges = gestureStarts = gestureEnds = 0; changesOutsideGesture = 0; }

        juce::AudioProcessorParameter& parameter;
        int valueChanges = 0, gestureStarts = 0, gestureEnds = 0, changesOutsideGesture = 0;
        bool inGesture = false;
    };

    /** Sets a parameter from its plain value, as host automation does. */
    void setPlain (OrvanEffectProcessor&, const juce::String& id, float plainValue);
    float getPlain (OrvanEffectProcessor&, const juce::String& id);

    /** The processor base with hooks that do nothing: the path player without the effect's chain. */
    class PlainProcessor : public OrvanEffectProcessor
    {
    public:
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        void prepareProcessors (juce::dsp::ProcessSpec&) override {}
        void updateProcessors() override {}
        void resetProcessors() override {}
        void processAudioBlock (juce::dsp::AudioBlock<float>&) override {}
    };

    /** A playing transport at a settable song position. */
    struct PlayingHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;
        double bpm = 120.0, ppq = 0.0;
    };

    /** Sets a "ModData" tree's "size" and points. */
    void writePath (juce::ValueTree& tree, const std::vector<juce::Point<float>>& points);
}
