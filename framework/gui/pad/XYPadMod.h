#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The pad on which the user draws the modulation path: 2 to 15 points joined in order by
    straight links. Double click (or Alt+click) adds a point, inserts one on a link or deletes
    one; a press drags one point or the selected group; a press on empty space draws a rubber
    band that selects the points inside it. Every edit is written at once into `modData`
    ("size", "X0", "Y0", "X1", ... with Y counted from the top) and raises `pathChanged`, which
    the editor's timer clears when it has handed the path to the processor. */
class XYPadMod : public juce::Component
{
public:
    struct PathPoint
    {
        /** The on-screen square around the point's centre: its hit area and the frame of its ring. */
        juce::Rectangle<float> bounds;
        /** 0..1 from the left and from the top edge of `area`; outside 0..1 only during a group drag. */
        juce::Point<float> value;
        bool selected = false;
    };

    /** A link between the on-screen centres of two consecutive points. */
    struct PathJoin
    {
        juce::Point<float> start, end;
    };

    static constexpr int minPoints = 2;
    static constexpr int maxPoints = 15;

    XYPadMod();
    ~XYPadMod() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Writes the whole path into `modData` and raises `pathChanged`. */
    void updateValueTree();
    /** Writes the point count and point `index` into `modData` and raises `pathChanged`. */
    void updateValueTreeIndex (int index);
    /** Rebuilds `joins` from `points`. */
    void resetJoins();

    /** Replaces the path with the one in a "ModData" tree (its properties are copied into
        `modData`), without raising `pathChanged`. A damaged tree loads as the nearest path the
        editor can show: at most 15 points, coordinates that are missing or not finite read as
        0, the others are limited to 0..1. */
    void loadPath (const juce::ValueTree& source);

    /** Index of the first point whose square holds the position, or -1. */
    int hitPoint (juce::Point<float> position) const;
    /** Index of the first link that passes within joinHitRadius of the position, or -1. */
    int hitJoin (juce::Point<float> position) const;

    const juce::Identifier sizeID { "size" };
    juce::ValueTree modData { "ModData" };
    bool pathChanged = false;

    juce::Colour pointColour { juce::Colours::transparentBlack };
    juce::Colour rubberBandColour { juce::Colours::transparentBlack };
    juce::Colour joinColour { juce::Colours::transparentBlack };
    juce::Colour loopColour { juce::Colours::transparentBlack };

    /** 0 idle, 1 rubber band, 2 dragging points. */
    int mouseMode = 0;
    int pressedIndex = -1;
    int hoveredIndex = -1;
    int selectedCount = 0;
    float joinHitRadius = 5.0f;
    float pointRadius = 7.0f;
    juce::OwnedArray<PathPoint> points;
    juce::OwnedArray<PathJoin> joins;
    juce::Rectangle<int> rubberBand;
    float scale = 1.0f;
    /** Where point centres can lie: the bounds less pointRadius on every side. */
    juce::Rectangle<float> area;
    /** The playback direction is "loop": the closing segment is drawn and the processor closes the path. */
    bool closedLoop = false;

private:
    juce::Rectangle<float> squareAround (juce::Point<float> centre) const;
    juce::Point<float> centreFor (juce::Point<float> value) const;
    bool hasArea() const noexcept;
    void deselectAll();
    void writePoint (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPadMod)
};
