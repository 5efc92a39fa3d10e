/*
 * Edits a path of points on a pad and mirrors it into the modData tree as a count under sizeID
 * plus X<k> and Y<k> properties holding 0..1 coordinates. loadPath rebuilds the points from a tree
 * and repairs that copy. resized recomputes each point's bounds from its value. resetJoins
 * rebuilds the segments between neighbouring points from those bounds, so it has to follow any
 * change to points or bounds. The mouse handlers switch on mouseMode: 1 while rubber-band
 * selecting, 2 while dragging a pressed point or the selected group, 0 otherwise. Drags,
 * insertions and removals write through writePoint and set pathChanged.
 */
#include "framework/gui/pad/XYPadMod.h"

#include <array>
#include <cmath>

using namespace juce;

namespace
{
    // Property names are built once: the path is rewritten on every drag event.
    const Identifier& pointProperty (size_t axis, int index)
    {
        // The function-local static is built on first use and lives until program exit, so the
        // references it hands out, such as those writePoint keeps, stay valid.
        static const auto names = []
        {
            std::array<Array<Identifier>, 2> n;
            for (int i = 0; i < XYPadMod::maxPoints; ++i)
            {
                n[0].add ("X" + String (i));
                n[1].add ("Y" + String (i));
            }
            return n;
        }();
        return names[axis].getReference (index);
    }

    const Identifier& xName (int index) { return pointProperty (0, index); }
    const Identifier& yName (int index) { return pointProperty (1, index); }

    float limitedCoordinate (float v) noexcept
    {
        // A non-finite coordinate becomes 0 rather than being clamped, because jlimit would pass a
        // NaN through unchanged.
        return std::isfinite (v) ? jlimit (0.0f, 1.0f, v) : 0.0f;
    }

    Point<float> limitedValue (Point<float> v) noexcept
    {
        return { limitedCoordinate (v.x), limitedCoordinate (v.y) };
    }

    /** The point count of a stored path, read as the processor reads it: text by its leading
        integer ("1e30" is 1), numbers truncated. Huge and non-finite numbers are bounded first,
        since converting them to int is undefined. */
    int64 readPointCount (const var& size)
    {
        if (size.isString())
            return size.toString().getLargeIntValue();

        if (size.isDouble())
        {
            const auto d = (double) size;
            // For instance 3.7 reads as 3, and 1e300 reads as 1e15, which loadPath then clamps to
            // maxPoints.
            return std::isfinite (d) ? (int64) jlimit (-1.0e15, 1.0e15, d) : 0;
        }

        if (size.isInt() || size.isInt64() || size.isBool())
            return (int64) size;

        return 0;
    }

    /** A coordinate of a stored path: missing, unreadable or non-finite numbers read as 0. */
    float readCoordinate (const ValueTree& tree, const Identifier& name)
    {
        // A missing property falls back to 0.0, and a stored 1.5 reads as 1.0.
        return limitedCoordinate ((float) (double) tree.getProperty (name, 0.0));
    }

    /** Moves the start towards the end by up to `distance`, then the end towards the new start. */
    Line<float> shortenedAtBothEnds (Point<float> start, Point<float> end, float distance)
    {
        auto towards = [distance] (Point<float> from, Point<float> to)
        {
            const auto length = from.getDistanceFrom (to);
            // From (0,0) to (10,0) with distance 7, the start goes to (7,0), then the end moves
            // back by min(7, 3) to (7,0), leaving a zero-length line; paint skips a closing line
            // that short.
            return length > 0.0f ? from + (to - from) * (jmin (distance, length) / length) : from;
        };

        start = towards (start, end);
        end = towards (end, start);
        return { start, end };
    }
}

XYPadMod::XYPadMod() = default;
XYPadMod::~XYPadMod() = default;

//==============================================================================
bool XYPadMod::hasArea() const noexcept
{
    return area.getWidth() > 0.0f && area.getHeight() > 0.0f;
}

Rectangle<float> XYPadMod::squareAround (Point<float> centre) const
{
    // A point's bounds are a square of side twice the radius centred on it, and hitPoint tests
    // presses against that square.
    return Rectangle<float> (2.0f * pointRadius, 2.0f * pointRadius).withCentre (centre);
}

Point<float> XYPadMod::centreFor (Point<float> value) const
{
    const auto c = area.getPosition() + Point<float> (value.x * area.getWidth(), value.y * area.getHeight());
    // Clamping keeps a point whose value left 0..1 during a group drag drawn on the area's edge.
    return { jlimit (area.getX(), area.getRight(), c.x), jlimit (area.getY(), area.getBottom(), c.y) };
}

void XYPadMod::deselectAll()
{
    // selectedCount mirrors the number of set flags, and mouseDrag uses it to choose between a
    // single move and a group move.
    for (auto* p : points)
        p->selected = false;

    selectedCount = 0;
}

//==============================================================================
void XYPadMod::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    scale = w / 356.0f;
    // The hit radius and point radius scale from a 356-unit design width: at 712 pixels they are
    // 10 and 14.
    joinHitRadius = 5.0f * scale;
    pointRadius = 7.0f * scale;

    const auto r = pointRadius;
    area = { r, r, jmax (w - 2.0f * r, 0.0f), jmax (h - 2.0f * r, 0.0f) };

    for (auto* p : points)
        p->bounds = squareAround (centreFor (p->value));

    // Joins take their ends from the new bounds, so they must be rebuilt after the bounds change.
    resetJoins();
}

void XYPadMod::resetJoins()
{
    // n points need n − 1 joins, and none for zero or one point.
    const auto wanted = jmax (points.size(), 1) - 1;

    while (joins.size() < wanted)
        joins.add (new PathJoin());

    // The loop above leaves at least the wanted number of joins, so this removes only the surplus.
    joins.removeLast (joins.size() - wanted);

    for (int k = 0; k < joins.size(); ++k)
    {
        joins[k]->start = points[k]->bounds.getCentre();
        joins[k]->end = points[k + 1]->bounds.getCentre();
    }

    repaint();
}

void XYPadMod::loadPath (const ValueTree& source)
{
    // copyPropertiesFrom replaces every property of modData with those of source, so X and Y
    // entries left from an earlier path go too.
    modData.copyPropertiesFrom (source, nullptr);

    points.clear();
    joins.clear();
    // Selection, press and hover indices refer to the old points and would be meaningless for the
    // new ones.
    selectedCount = 0;
    pressedIndex = -1;
    hoveredIndex = -1;
    mouseMode = 0;
    rubberBand = {};

    // A damaged "size" must not build millions of points.
    const auto storedSize = modData.getProperty (sizeID);
    const auto storedCount = readPointCount (storedSize);
    // A negative count builds no points; for example, a stored "-3" gives an empty path.
    const auto count = (int) jlimit ((int64) 0, (int64) maxPoints, storedCount);

    for (int k = 0; k < count; ++k)
    {
        auto* p = points.add (new PathPoint());
        p->value = { readCoordinate (modData, xName (k)), readCoordinate (modData, yName (k)) };
        p->bounds = squareAround (centreFor (p->value));
    }

    // The copy is repaired to what is shown, so that the next edit hands the processor the
    // path the user sees rather than the damaged parts it did not touch.
    const auto readsAsCount = (storedSize.isInt() || storedSize.isInt64() || storedSize.isString()) && storedCount == count;
    // A double of 3.7 builds three points and is rewritten as the int 3, while an int or string
    // that already equals the built count stays as stored.
    if (! readsAsCount)
        modData.setProperty (sizeID, count, nullptr);

    for (int k = 0; k < count; ++k)
    {
        for (const auto& [name, shown] : { std::pair<const Identifier&, float> { xName (k), points[k]->value.x },
                                           std::pair<const Identifier&, float> { yName (k), points[k]->value.y } })
        {
            const auto stored = (double) modData.getProperty (name, -1.0);
            // A missing property reads as -1 and a NaN fails both tests, so either one, like any
            // value outside 0..1, is replaced with the coordinate the point shows.
            if (! (stored >= 0.0 && stored <= 1.0))
                modData.setProperty (name, (double) shown, nullptr);
        }
    }

    resetJoins();
}

//==============================================================================
int XYPadMod::hitPoint (Point<float> position) const
{
    // Where squares overlap, the first point in path order wins.
    for (int i = 0; i < points.size(); ++i)
        if (points[i]->bounds.contains (position))
            return i;

    return -1;
}

int XYPadMod::hitJoin (Point<float> position) const
{
    for (int j = 0; j < joins.size(); ++j)
    {
        const auto a = joins[j]->start.toDouble();
        const auto b = joins[j]->end.toDouble();
        const auto p = position.toDouble();
        const auto ab = b - a;
        const auto lengthSquared = ab.x * ab.x + ab.y * ab.y;

        // This end distance also covers a zero-length join, for which the projection is skipped.
        double distance = jmin (p.getDistanceFrom (a), p.getDistanceFrom (b));

        if (lengthSquared > 0.0)
        {
            // u is the position's projection onto the segment as a fraction of its length; only
            // between the ends does the perpendicular distance replace the distance to the nearer
            // end. For example, a join from (0,0) to (10,0) and a position of (5,3) give u = 0.5
            // and a distance of 3, which is a hit when joinHitRadius is 5.
            const auto u = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared;
            if (u >= 0.0 && u <= 1.0)
                distance = p.getDistanceFrom (a + ab * u);
        }

        // The first join within the radius wins.
        if (distance < (double) joinHitRadius)
            return j;
    }

    return -1;
}

//==============================================================================
void XYPadMod::mouseMove (const MouseEvent& e)
{
    const auto hovered = hitPoint (e.getPosition().toFloat());

    // Repaints only when the hovered point changes, since paint fills the ring of the hovered
    // point.
    if (hovered != hoveredIndex)
    {
        hoveredIndex = hovered;
        repaint();
    }
}

void XYPadMod::mouseDown (const MouseEvent& e)
{
    // The second press of a double click is left to mouseDoubleClick, which adds or removes a
    // point.
    if (e.getNumberOfClicks() >= 2)
        return;

    if (e.mods.isAltDown())
    {
        // An Alt-click adds or removes a point just as a double click does.
        mouseDoubleClick (e);
        return;
    }

    rubberBand = {};

    const auto hit = hitPoint (e.getPosition().toFloat());

    if (hit >= 0)
    {
        pressedIndex = hit;
        mouseMode = 2;

        // Pressing a point of a larger selection keeps it, so the whole group can be dragged.
        if (! points[hit]->selected)
        {
            deselectAll();
            points[hit]->selected = true;
            selectedCount = 1;
        }
    }
    else
    {
        pressedIndex = -1;
        deselectAll();
        // A press on empty space clears the selection and starts a rubber band.
        mouseMode = 1;
    }

    repaint();
}

void XYPadMod::mouseDrag (const MouseEvent& e)
{
    if (mouseMode == 2)
    {
        // Does nothing without a valid pressed point or without an area to divide by.
        if (! isPositiveAndBelow (pressedIndex, points.size()) || ! hasArea())
            return;

        const auto position = e.getPosition().toFloat();
        // The pointer is held inside the area, so a single dragged point's value stays within
        // 0..1.
        const auto c = Point<float> (jlimit (area.getX(), area.getRight(), position.x),
                                     jlimit (area.getY(), area.getBottom(), position.y));
        const auto size = Point<float> (area.getWidth(), area.getHeight());

        if (selectedCount < 2)
        {
            auto* p = points[pressedIndex];
            p->bounds.setCentre (c);
            p->value = (c - area.getPosition()) / size;
            updateValueTreeIndex (pressedIndex);
        }
        else
        {
            // The group moves by the pressed point's on-screen offset, in 0..1 units; once that
            // point sits on an edge, pushing further moves nothing.
            const auto d = (c - points[pressedIndex]->bounds.getCentre()) / size;

            for (int i = 0; i < points.size(); ++i)
            {
                auto* p = points[i];
                if (! p->selected)
                    continue;

                // A point pushed against an edge stops there on screen but keeps its offset, so
                // the group keeps its shape when it is dragged back.
                p->value += d;
                p->bounds.setHeight (p->bounds.getWidth());
                p->bounds.setCentre (centreFor (p->value));
                updateValueTreeIndex (i);
            }
        }

        resetJoins();
        repaint();
        return;
    }

    const auto offset = e.getPosition() - e.getMouseDownPosition();

    // A drag with no extent on either axis shows no band and leaves the selection as it is.
    if (offset.x == 0 || offset.y == 0)
    {
        rubberBand = {};
        return;
    }

    const auto start = e.getMouseDownPosition();
    // The rectangle is built from two corners given in any order, so dragging up or to the left
    // works as well.
    rubberBand = Rectangle<int> (start, start + offset);

    selectedCount = 0;
    for (auto* p : points)
    {
        const auto centre = p->bounds.getCentre();
        // Selection goes by each point's centre and replaces the earlier selection rather than
        // adding to it.
        p->selected = rubberBand.contains ((int) centre.x, (int) centre.y);
        selectedCount += p->selected ? 1 : 0;
    }

    repaint();
}

void XYPadMod::mouseUp (const MouseEvent&)
{
    // After a group drag the values are clamped into 0..1, so 1.2 becomes 1.0, and the offsets
    // kept during the drag are given up.
    if (mouseMode == 2 && selectedCount > 1)
        for (auto* p : points)
            if (p->selected)
                p->value = limitedValue (p->value);

    mouseMode = 0;
    repaint();
}

void XYPadMod::mouseDoubleClick (const MouseEvent& e)
{
    deselectAll();

    const auto position = e.getPosition().toFloat();
    const auto hit = hitPoint (position);

    if (hit < 0)
    {
        // The whole component maps onto 0..1, so a click near an edge still lands inside the area.
        if (points.size() < maxPoints && getWidth() > 0 && getHeight() > 0)
        {
            auto* p = new PathPoint();
            // At 356 pixels wide, a click at x 3 gives 0.0084, which centreFor places at about x
            // 9.9, inside the area that starts at 7.
            p->value = limitedValue ({ position.x / (float) getWidth(), position.y / (float) getHeight() });
            p->bounds = squareAround (centreFor (p->value));

            const auto join = hitJoin (position);
            // A click on a join inserts the point between that join's two points; a click
            // elsewhere appends it.
            points.insert (join < 0 ? points.size() : join + 1, p);

            resetJoins();
            updateValueTree();
        }
    }
    else if (points.size() > minPoints)
    {
        // A point is removed only while there are more than minPoints; at that count a double
        // click on a point only clears the selection.
        points.remove (hit);
        resetJoins();
        updateValueTree();
    }

    pressedIndex = -1;
    hoveredIndex = -1;
    repaint();
}

//==============================================================================
void XYPadMod::writePoint (int index)
{
    jassert (isPositiveAndBelow (index, maxPoints));
    const auto v = limitedValue (points[index]->value);
    const auto& xId = xName (index);
    const auto& yId = yName (index);

    // A damaged tree may hold an infinity there, which JUCE's comparison takes as equal to anything.
    auto differs = [this] (const Identifier& name, float wanted)
    {
        // The stored value is read back as a float, so the comparison is made at the precision the
        // point holds.
        const auto stored = (float) (double) modData.getProperty (name);
        return ! std::isfinite (stored) || ! approximatelyEqual (stored, wanted);
    };

    // When either coordinate is missing, both are written.
    if (modData.hasProperty (xId) && modData.hasProperty (yId))
    {
        if (differs (xId, v.x))
            modData.setProperty (xId, (double) v.x, nullptr);
        if (differs (yId, v.y))
            modData.setProperty (yId, (double) v.y, nullptr);
    }
    else
    {
        modData.setProperty (xId, (double) v.x, nullptr);
        modData.setProperty (yId, (double) v.y, nullptr);
    }
}

void XYPadMod::updateValueTree()
{
    // The count is written first, then every point in order.
    modData.setProperty (sizeID, points.size(), nullptr);

    // Properties past the new count stay in the tree; readers go by "size".
    for (int k = 0; k < points.size(); ++k)
        writePoint (k);

    pathChanged = true;
}

void XYPadMod::updateValueTreeIndex (int index)
{
    // The count is written with each single point, so after any drag the tree states the number of
    // points shown.
    modData.setProperty (sizeID, points.size(), nullptr);

    if (isPositiveAndBelow (index, points.size()))
        writePoint (index);

    pathChanged = true;
}

//==============================================================================
void XYPadMod::paint (Graphics& g)
{
    const auto r = pointRadius;

    for (int i = 0; i < points.size(); ++i)
    {
        const auto* p = points[i];
        const auto ring = p->bounds.reduced (1.25f);

        // Unselected rings are drawn at alpha 0xbf, about 75 %, and a dot inset by a quarter of
        // the radius fills selected and hovered points.
        g.setColour (pointColour.withAlpha ((uint8) (p->selected ? 0xff : 0xbf)));
        g.drawEllipse (ring, 1.25f);

        if (p->selected || i == hoveredIndex)
            g.fillEllipse (ring.reduced (0.25f * r));
    }

    g.setColour (joinColour);
    for (const auto* join : joins)
        g.drawLine (shortenedAtBothEnds (join->start, join->end, r), 1.5f);

    // The dashed line from the last point back to the first appears only when closedLoop is set
    // and there are at least three points.
    if (closedLoop && points.size() > 2)
    {
        const auto closing = shortenedAtBothEnds (points.getFirst()->bounds.getCentre(), points.getLast()->bounds.getCentre(), r);

        if (closing.getLength() >= 0.1f)
        {
            const float dashes[] = { 3.0f, 3.0f };
            g.setColour (loopColour);
            g.drawDashedLine (closing, dashes, 2, 1.0f);
        }
    }

    // The band is drawn only while a rubber-band press is still held.
    if (mouseMode == 1 && isMouseButtonDown() && rubberBand.getWidth() > 0 && rubberBand.getHeight() > 0)
    {
        g.setColour (rubberBandColour.withAlpha ((uint8) 0x40));
        g.fillRect (rubberBand);
        g.setColour (rubberBandColour.withAlpha ((uint8) 0x80));
        g.drawRect (rubberBand.toFloat(), 1.0f);
    }
}
