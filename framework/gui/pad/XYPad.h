#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The square on which the user drags one point while the modulation path is off. X runs from
    the left edge (0) to the right edge (1), Y from the bottom edge (0) to the top edge (1); the
    two values are what ParameterAttachmentX and ParameterAttachmentY bind to "blend" and "tone".
    The pad is transparent apart from the point's ring. */
class XYPad : public juce::Component
{
public:
    XYPad();
    ~XYPad() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Maps a position in the pad's coordinates onto X and Y (a position outside the area pins
        the point to the nearest edge) and stores them in x, y, xValue and yValue. */
    void pointToValues (juce::Point<float> position);

    /** The point as the attachments see it; a change notifies them asynchronously. */
    juce::Value xValue { juce::var (0.5) };
    juce::Value yValue { juce::var (0.5) };

    /** Colour of the point's ring; the owner repaints after changing it. */
    juce::Colour colour { juce::Colours::lightgoldenrodyellow };

    float pointRadius = 7.0f;
    /** The same coordinates as xValue and yValue, kept as floats for drawing. */
    float x = 0.5f, y = 0.5f;
    float scale = 1.0f;
    /** The pad is 380 design units wide (the path editor above it counts 356). */
    float designWidth = 380.0f;
    /** Where the point's centre can lie: the bounds less the point's radius on every side. */
    juce::Rectangle<float> area;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPad)
};

/** Binds one of the pad's values to a parameter both ways: every change on the pad reaches the
    host as one complete gesture, and every change of the parameter (automation, a preset, a
    state) moves the point without one. The pad must outlive the attachment. */
class XYPadAxisAttachment : public juce::Value::Listener
{
public:
    ~XYPadAxisAttachment() override;

    void valueChanged (juce::Value&) override;

    XYPad& pad;
    juce::ParameterAttachment attachment;
    juce::NormalisableRange<float> range;
    bool updatingFromParameter = false;

protected:
    XYPadAxisAttachment (juce::RangedAudioParameter& parameter, XYPad& pad, juce::Value& padValue,
                         float& padCoordinate, juce::UndoManager* undoManager);

private:
    void parameterChanged (float newValue);

    juce::Value& padValue;
    float& padCoordinate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPadAxisAttachment)
};

/** XYPad::xValue to the X parameter ("blend"). */
class ParameterAttachmentX : public XYPadAxisAttachment
{
public:
    ParameterAttachmentX (juce::RangedAudioParameter& parameter, XYPad& xyPad, juce::UndoManager* undoManager)
        : XYPadAxisAttachment (parameter, xyPad, xyPad.xValue, xyPad.x, undoManager) {}
};

/** XYPad::yValue to the Y parameter ("tone"). */
class ParameterAttachmentY : public XYPadAxisAttachment
{
public:
    ParameterAttachmentY (juce::RangedAudioParameter& parameter, XYPad& xyPad, juce::UndoManager* undoManager)
        : XYPadAxisAttachment (parameter, xyPad, xyPad.yValue, xyPad.y, undoManager) {}
};
