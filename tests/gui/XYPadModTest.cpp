#include "GuiTestSupport.h"
#include "PadTestSupport.h"

#include "framework/gui/pad/XYPadMod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Pt = juce::Point<float>;

namespace
{
    /** The path editor at the window's default size: 356 px wide, so scale 1, point radius 7,
        link hit radius 5 and point centres on (7, 7, 342, 342). */
    class PathEditor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor.pointColour = juce::Colours::white;
            editor.joinColour = juce::Colours::white;
            editor.loopColour = juce::Colours::red;
            editor.setBounds (0, 0, 356, 356);
        }

        void load (const std::vector<Pt>& values)
        {
            juce::ValueTree tree ("ModData");
            padtest::writePath (tree, values);
            editor.loadPath (tree);
        }

        static Pt onScreen (Pt value) { return { 7.0f + value.x * 342.0f, 7.0f + value.y * 342.0f }; }

        std::vector<Pt> values() const
        {
            std::vector<Pt> v;
            for (auto* p : editor.points)
                v.push_back (p->value);
            return v;
        }

        std::vector<bool> selection() const
        {
            std::vector<bool> s;
            for (auto* p : editor.points)
                s.push_back (p->selected);
            return s;
        }

        /** The tree holds "size" and one "X"k/"Y"k pair per point, as the processor reads it. */
        void expectTreeHoldsThePath()
        {
            const auto& tree = editor.modData;
            ASSERT_TRUE (tree.hasProperty ("size"));
            EXPECT_EQ ((int) tree["size"], editor.points.size());
            for (int k = 0; k < editor.points.size(); ++k)
            {
                const auto x = (double) tree["X" + juce::String (k)];
                const auto y = (double) tree["Y" + juce::String (k)];
                EXPECT_NEAR (x, juce::jlimit (0.0f, 1.0f, editor.points[k]->value.x), 1.0e-6) << "X" << k;
                EXPECT_NEAR (y, juce::jlimit (0.0f, 1.0f, editor.points[k]->value.y), 1.0e-6) << "Y" << k;
            }
        }

        void expectEveryStoredPointInside()
        {
            const int n = editor.modData["size"];
            for (int k = 0; k < n; ++k)
                for (auto axis : { "X", "Y" })
                {
                    const auto v = (double) editor.modData[axis + juce::String (k)];
                    EXPECT_TRUE (v >= 0.0 && v <= 1.0) << axis << k << " = " << v;
                }
        }

        XYPadMod editor;
    };
}

TEST_F (PathEditor, LayoutFollowsTheWidth)
{
    load ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    struct Case { int w, h; float scale; juce::Rectangle<float> area; };
    const Case cases[] = { { 356, 356, 1.0f, { 7, 7, 342, 342 } }, { 712, 712, 2.0f, { 14, 14, 684, 684 } },
                           { 178, 178, 0.5f, { 3.5f, 3.5f, 171, 171 } }, { 356, 10, 1.0f, { 7, 7, 342, 0 } } };
    for (const auto& c : cases)
    {
        editor.setBounds (0, 0, c.w, c.h);
        EXPECT_FLOAT_EQ (editor.pointRadius, 7.0f * c.scale);
        EXPECT_FLOAT_EQ (editor.joinHitRadius, 5.0f * c.scale);
        EXPECT_EQ (editor.area, c.area);
        EXPECT_EQ (editor.points[1]->bounds.getCentre(), editor.area.getBottomRight());
        EXPECT_FLOAT_EQ (editor.points[1]->bounds.getWidth(), 14.0f * c.scale);
        ASSERT_EQ (editor.joins.size(), 1);
        EXPECT_EQ (editor.joins[0]->end, editor.area.getBottomRight());
    }
}

TEST_F (PathEditor, DoubleClickAppendsInsertsAndDeletesBetweenTwoAndFifteenPoints)
{
    load ({ { 0.1f, 0.1f }, { 0.9f, 0.1f } });
    EXPECT_FALSE (editor.pathChanged) << "loading is no edit";

    struct Step { Pt click; std::vector<Pt> expected; };
    const Pt added { 178.0f / 356.0f, 300.0f / 356.0f };  // the whole component maps onto 0..1
    const Pt inserted { 178.0f / 356.0f, 41.0f / 356.0f };
    const Step steps[] = {
        // empty space away from the link: appended
        { { 178, 300 }, { { 0.1f, 0.1f }, { 0.9f, 0.1f }, added } },
        // on the link between the first two points (it runs along y 41.2): inserted between them
        { { 178, 41 }, { { 0.1f, 0.1f }, inserted, { 0.9f, 0.1f }, added } },
        // on a point: deleted
        { onScreen (inserted), { { 0.1f, 0.1f }, { 0.9f, 0.1f }, added } },
        { onScreen ({ 0.1f, 0.1f }), { { 0.9f, 0.1f }, added } },
        // two points are the fewest
        { onScreen ({ 0.9f, 0.1f }), { { 0.9f, 0.1f }, added } },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.click.toString());
        editor.pathChanged = false;
        const auto before = editor.points.size();
        padtest::doubleClick (editor, s.click);

        const auto got = values();
        ASSERT_EQ (got.size(), s.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR (got[i].x, s.expected[i].x, 1.0e-6f) << i;
            EXPECT_NEAR (got[i].y, s.expected[i].y, 1.0e-6f) << i;
        }
        EXPECT_EQ (editor.pathChanged, (int) got.size() != before);
        EXPECT_EQ (editor.joins.size(), (int) got.size() - 1);
        expectTreeHoldsThePath();
    }

    // Alt+click is a double click
    padtest::altClick (editor, { 300, 300 });
    EXPECT_EQ (editor.points.size(), 3);
    expectTreeHoldsThePath();
}

TEST_F (PathEditor, FifteenPointsAreTheMostAndTheSelectionStillClears)
{
    std::vector<Pt> fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.push_back ({ 0.05f + 0.06f * (float) i, i % 2 == 0 ? 0.2f : 0.3f });
    load (fifteen);

    padtest::pressDragRelease (editor, { 1, 1 }, { { 355, 355 } }); // select all
    EXPECT_EQ (editor.selectedCount, 15);

    padtest::doubleClick (editor, { 178, 320 });
    EXPECT_EQ (editor.points.size(), 15);
    EXPECT_EQ (editor.selectedCount, 0);
    EXPECT_EQ (selection(), std::vector<bool> (15, false));
    EXPECT_FALSE (editor.pathChanged);
}

TEST_F (PathEditor, APointWinsOverALinkAndTheClosingSegmentIsNoLink)
{
    // point 1 lies 3 px off the link from point 2 to point 3
    load ({ { 0.1f, 0.5f }, { 0.5f, 0.5f + 3.0f / 342.0f }, { 0.2f, 0.1f }, { 0.8f, 0.9f } });
    padtest::doubleClick (editor, onScreen ({ 0.5f, 0.5f }));
    EXPECT_EQ (editor.points.size(), 3) << "the point under the click was deleted";
    EXPECT_NEAR (editor.points[1]->value.x, 0.2f, 1.0e-6f);

    // with "loop" a dashed segment runs from the last point back to the first; a double click on
    // it appends, which places the new point between the last and the first
    editor.closedLoop = true;
    const auto middle = (onScreen ({ 0.1f, 0.5f }) + onScreen ({ 0.8f, 0.9f })) / 2.0f;
    padtest::doubleClick (editor, middle);
    ASSERT_EQ (editor.points.size(), 4);
    EXPECT_NEAR (editor.points[3]->value.x, std::round (middle.x) / 356.0f, 1.0e-6f);
    expectTreeHoldsThePath();
}

TEST_F (PathEditor, DeletingTheThirdOfFivePointsRenumbersTheTree)
{
    const std::vector<Pt> five { { 0.1f, 0.1f }, { 0.3f, 0.3f }, { 0.5f, 0.5f }, { 0.7f, 0.7f }, { 0.9f, 0.9f } };
    load (five);
    padtest::doubleClick (editor, onScreen (five[2]));

    const auto& tree = editor.modData;
    EXPECT_EQ ((int) tree["size"], 4);
    EXPECT_NEAR ((double) tree["X2"], 0.7, 1.0e-6);
    EXPECT_NEAR ((double) tree["Y3"], 0.9, 1.0e-6);
    EXPECT_NEAR ((double) tree["X4"], 0.9, 1.0e-6) << "left beyond the count";
    expectTreeHoldsThePath();
}

TEST_F (PathEditor, DraggingOnePointFollowsTheMouseInsideTheArea)
{
    load ({ { 0.2f, 0.2f }, { 0.8f, 0.8f } });
    const auto start = onScreen ({ 0.2f, 0.2f });

    padtest::press (editor, start);
    EXPECT_EQ (editor.mouseMode, 2);
    EXPECT_EQ (editor.pressedIndex, 0);

    padtest::dragTo (editor, start, { 178, 100 });
    EXPECT_NEAR (editor.points[0]->value.x, 171.0f / 342.0f, 1.0e-6f);
    EXPECT_NEAR (editor.points[0]->value.y, 93.0f / 342.0f, 1.0e-6f);
    EXPECT_TRUE (editor.pathChanged);
    expectTreeHoldsThePath();
    EXPECT_EQ (editor.joins[0]->start, Pt (178, 100));

    padtest::dragTo (editor, start, { -40, 500 });
    EXPECT_EQ (editor.points[0]->value, Pt (0.0f, 1.0f)) << "pinned to the area's corner";
    EXPECT_EQ (editor.points[0]->bounds.getCentre(), Pt (7, 349));
    padtest::release (editor, start, { -40, 500 });
    EXPECT_EQ (editor.mouseMode, 0);
    expectTreeHoldsThePath();
}

TEST_F (PathEditor, AGroupDragKeepsEveryPointInsideThePad)
{
    load ({ { 0.5f, 0.5f }, { 0.8f, 0.5f }, { 0.2f, 0.9f } });
    padtest::pressDragRelease (editor, { 150, 150 }, { { 330, 200 } }); // around the first two
    ASSERT_EQ (selection(), (std::vector<bool> { true, true, false }));

    const auto grab = onScreen ({ 0.5f, 0.5f });
    padtest::press (editor, grab);
    EXPECT_EQ (editor.selectedCount, 2) << "pressing a point of the group keeps the group";

    // 0.3 of the pad to the right: the second point reaches the edge and stops there
    for (const auto x : { grab.x + 30.0f, grab.x + 102.6f, grab.x + 200.0f, 600.0f })
    {
        padtest::dragTo (editor, grab, { x, grab.y });
        expectEveryStoredPointInside();
        for (auto* p : editor.points)
            EXPECT_TRUE (editor.area.contains (p->bounds.getCentre()) || p->bounds.getCentre().x == editor.area.getRight());
    }
    EXPECT_FLOAT_EQ (editor.points[0]->bounds.getCentreX(), editor.area.getRight());
    EXPECT_FLOAT_EQ (editor.points[1]->bounds.getCentreX(), editor.area.getRight());
    EXPECT_GT (editor.points[1]->value.x, 1.0f) << "the point at the edge keeps its offset during the drag";

    // dragging back brings the group back in its old shape
    padtest::dragTo (editor, grab, { grab.x - 34.2f, grab.y });
    EXPECT_NEAR (editor.points[0]->value.x, 0.4f, 0.01f);
    EXPECT_NEAR (editor.points[1]->value.x, 0.7f, 0.01f);
    EXPECT_EQ (editor.points[2]->value, Pt (0.2f, 0.9f)) << "not selected, not moved";

    padtest::dragTo (editor, grab, { 900, -300 });
    padtest::release (editor, grab, { 900, -300 });
    for (auto* p : editor.points)
    {
        EXPECT_TRUE (p->value.x >= 0.0f && p->value.x <= 1.0f);
        EXPECT_TRUE (p->value.y >= 0.0f && p->value.y <= 1.0f);
    }
    expectTreeHoldsThePath();
}

TEST_F (PathEditor, RubberBandSelectsExactlyThePointsInsideItWhicheverWayItIsDrawn)
{
    // centres at x 41.2, 109.6, 178, 246.4, 314.8 (truncated 41, 109, 178, 246, 314), y 178
    load ({ { 0.1f, 0.5f }, { 0.3f, 0.5f }, { 0.5f, 0.5f }, { 0.7f, 0.5f }, { 0.9f, 0.5f } });

    struct Case { Pt from, to; std::vector<bool> expected; };
    const Case cases[] = {
        { { 100, 150 }, { 250, 200 }, { false, true, true, true, false } },
        { { 250, 200 }, { 100, 150 }, { false, true, true, true, false } },
        { { 250, 150 }, { 100, 200 }, { false, true, true, true, false } },
        { { 100, 200 }, { 250, 150 }, { false, true, true, true, false } },
        // edges: left and top included, right and bottom excluded
        { { 109, 200 }, { 246, 160 }, { false, true, true, false, false } },
        { { 20, 178 }, { 60, 200 }, { true, false, false, false, false } },
        { { 20, 150 }, { 60, 178 }, { false, false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from.toString() + " -> " + c.to.toString());
        padtest::press (editor, c.from);
        EXPECT_EQ (editor.mouseMode, 1);
        padtest::dragTo (editor, c.from, c.to);
        EXPECT_EQ (selection(), c.expected);
        EXPECT_EQ (editor.selectedCount, (int) std::count (c.expected.begin(), c.expected.end(), true));
        padtest::release (editor, c.from, c.to);
    }

    // a band that comes back to the press row clears itself and keeps the selection it had
    padtest::press (editor, { 100, 150 });
    padtest::dragTo (editor, { 100, 150 }, { 250, 200 });
    padtest::dragTo (editor, { 100, 150 }, { 250, 150 });
    EXPECT_TRUE (editor.rubberBand.isEmpty());
    EXPECT_EQ (selection(), (std::vector<bool> { false, true, true, true, false }));
    padtest::release (editor, { 100, 150 }, { 250, 150 });
    EXPECT_FALSE (editor.pathChanged) << "selecting is no edit";
}

TEST_F (PathEditor, DamagedPathsLoadAsTheNearestPathTheEditorCanShow)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case { const char* name; juce::var size; int expectedPoints; };
    const Case cases[] = {
        { "size 0", 0, 0 }, { "size 1", 1, 1 }, { "size 2", 2, 2 }, { "size 15", 15, 15 },
        { "size 16", 16, 15 }, { "size 10^9", 1000000000, 15 }, { "size -3", -3, 0 },
        { "size 1e30", 1.0e30, 15 }, { "size -1e30", -1.0e30, 0 }, { "size NaN", nan, 0 }, { "size inf", inf, 0 },
        { "size 2.9", 2.9, 2 }, { "size -0.5", -0.5, 0 },
        // a state or preset holds every property as text, which the processor reads by its leading integer
        { "size as text", "7", 7 }, { "size as words", "many", 0 }, { "size text 2.9", "2.9", 2 },
        { "size text 1e30", "1e30", 1 }, { "size text huge", "99999999999", 15 }, { "size text negative", "-12", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree tree ("ModData");
        tree.setProperty ("size", c.size, nullptr);
        // points with every kind of damage; some missing
        const juce::var coordinates[] = { 0.25, nan, inf, -inf, -4.0, 7.5, "0.5", "junk", 1.0, 0.0 };
        for (int k = 0; k < 20; ++k)
        {
            if (k == 3)
                continue;
            tree.setProperty ("X" + juce::String (k), coordinates[k % 10], nullptr);
            tree.setProperty ("Y" + juce::String (k), coordinates[(k + 3) % 10], nullptr);
        }

        editor.pathChanged = false;
        editor.loadPath (tree);
        ASSERT_EQ (editor.points.size(), c.expectedPoints);

        if (c.size.isString())
        {
            // the processor plays as many points as the editor shows (it may close a 16th)
            padtest::PlainProcessor processor;
            processor.modData.copyPropertiesFrom (tree, nullptr);
            processor.generateModPath (false);
            EXPECT_EQ (juce::jmin (processor.getStagingPointCount(), 15), c.expectedPoints);
        }
        EXPECT_EQ (editor.joins.size(), juce::jmax (0, c.expectedPoints - 1));
        for (auto* p : editor.points)
        {
            EXPECT_TRUE (p->value.x >= 0.0f && p->value.x <= 1.0f) << p->value.x;
            EXPECT_TRUE (p->value.y >= 0.0f && p->value.y <= 1.0f) << p->value.y;
            EXPECT_TRUE (editor.area.contains (p->bounds.getCentre()) || p->bounds.getCentre().x == editor.area.getRight()
                         || p->bounds.getCentre().y == editor.area.getBottom());
        }
        if (c.expectedPoints >= 2)
        {
            EXPECT_EQ (editor.points[0]->value, Pt (0.25f, 0.0f)) << "Y0 is -inf: reads as 0";
            EXPECT_EQ (editor.points[1]->value, Pt (0.0f, 0.0f)) << "NaN and -4";
        }
        if (c.expectedPoints >= 7)
        {
            EXPECT_EQ (editor.points[3]->value, Pt (0.0f, 0.0f)) << "missing";
        }
        EXPECT_FALSE (editor.pathChanged);
        // the editor's copy already says what is shown, so no damaged part reaches the processor later
        expectTreeHoldsThePath();

        // whatever was loaded, the first edit leaves a path of 2 to 15 points inside the pad
        guitest::snapshot (editor);
        padtest::doubleClick (editor, { 3, 353 });
        if (editor.points.size() < 2)
            padtest::doubleClick (editor, { 353, 3 });
        padtest::pressDragRelease (editor, { 1, 1 }, { { 355, 355 } });
        if (editor.points.size() > 0)
        {
            const auto grab = editor.points[0]->bounds.getCentre();
            padtest::pressDragRelease (editor, grab, { { grab.x + 500.0f, grab.y - 500.0f } });
        }
        const int n = editor.modData["size"];
        EXPECT_GE (n, 2);
        EXPECT_LE (n, 15);
        expectEveryStoredPointInside();
    }
}

TEST_F (PathEditor, APresetLoadedDuringADragEndsTheDrag)
{
    load ({ { 0.1f, 0.1f }, { 0.3f, 0.3f }, { 0.5f, 0.5f }, { 0.7f, 0.7f }, { 0.9f, 0.9f } });
    const auto grab = onScreen ({ 0.9f, 0.9f });
    padtest::press (editor, grab);
    padtest::dragTo (editor, grab, { 300, 300 });
    ASSERT_EQ (editor.pressedIndex, 4);

    // the editor's timer reloads the controls while the button is still down
    load ({ { 0.2f, 0.8f }, { 0.8f, 0.2f } });
    editor.pathChanged = false;
    padtest::dragTo (editor, grab, { 200, 250 });
    padtest::release (editor, grab, { 200, 250 });

    EXPECT_EQ (values(), (std::vector<Pt> { { 0.2f, 0.8f }, { 0.8f, 0.2f } })) << "the loaded path stays as loaded";
    EXPECT_FALSE (editor.pathChanged);
}

TEST_F (PathEditor, TheClosingSegmentIsDrawnOnlyForALoopOfThreeOrMorePoints)
{
    load ({ { 0.1f, 0.1f }, { 0.9f, 0.1f }, { 0.9f, 0.9f } });
    const auto loopPixels = [this]
    {
        // the closing segment runs from (0.1, 0.1) to (0.9, 0.9); the dashes are pure red
        return guitest::countPixelsNear (guitest::snapshot (editor), editor.getLocalBounds(), juce::Colours::red, 100);
    };

    EXPECT_EQ (loopPixels(), 0);
    editor.closedLoop = true;
    EXPECT_GT (loopPixels(), 60);

    load ({ { 0.1f, 0.1f }, { 0.9f, 0.9f } });
    EXPECT_EQ (loopPixels(), 0) << "two points: the loop would lie on the link";
}

namespace
{
    /** Where the processor's pad stands after two blocks at the song position of the given phase,
        with each link lasting one cycle of 32 beats: long enough that the point barely moves while
        the pad's smoothing settles. */
    juce::Point<float> padAtPhase (padtest::PlainProcessor& processor, padtest::PlayingHead& head, float phase)
    {
        head.ppq = 32.0 * phase;
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        for (int block = 0; block < 2; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
        return { processor.currentPadX.load(), processor.currentPadY.load() };
    }

    juce::Point<float> along (juce::Point<float> a, juce::Point<float> b, float t) { return a + (b - a) * t; }
}

TEST_F (PathEditor, TheDrawnPathPlaysBackInTheProcessor)
{
    padtest::PlainProcessor processor;
    padtest::PlayingHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 480);
    padtest::setPlain (processor, "modRate", 10.0f); // "32 beats"
    padtest::setPlain (processor, "modOn", 1.0f);

    // two points, then one added by double click and the first dragged elsewhere
    load ({ { 0.1f, 0.8f }, { 0.5f, 0.2f } });
    padtest::doubleClick (editor, { 320, 249 });
    const auto first = onScreen ({ 0.1f, 0.8f });
    padtest::pressDragRelease (editor, first, { { 60, 300 }, { 75.4f, 314.8f } });
    ASSERT_EQ (editor.points.size(), 3);
    const Pt drawn[] = { { 68.0f / 342.0f, 308.0f / 342.0f }, { 0.5f, 0.2f }, { 320.0f / 356.0f, 249.0f / 356.0f } };
    for (int i = 0; i < 3; ++i)
        EXPECT_LT (editor.points[i]->value.getDistanceFrom (drawn[i]), 1.0e-6f) << i;

    // what the editor's timer does: copy the tree, hand over the settings, rebuild the path
    auto handOver = [&] (int direction)
    {
        ASSERT_TRUE (editor.pathChanged);
        editor.pathChanged = false;
        processor.modData.copyPropertiesFrom (editor.modData, nullptr);
        processor.modDirection = direction;
        processor.modRateMode = 1;
        processor.modSettingsChanged = true;
        processor.generateModPath (editor.closedLoop);
    };
    handOver (0);

    // the pad counts Y from the bottom, the path from the top
    auto onPad = [] (Pt p) { return Pt (p.x, 1.0f - p.y); };
    struct Check { float phase; Pt expected; };
    const Check checks[] = {
        { 0.0f, onPad (drawn[0]) },
        { 0.25f, onPad (along (drawn[0], drawn[1], 0.25f)) },
        { 1.0f, onPad (drawn[1]) },
        { 1.5f, onPad (along (drawn[1], drawn[2], 0.5f)) },
        { 1.99f, onPad (along (drawn[1], drawn[2], 0.99f)) },
    };
    for (const auto& c : checks)
        EXPECT_LT (padAtPhase (processor, head, c.phase).getDistanceFrom (c.expected), 0.003f) << "phase " << c.phase;

    // as a loop the path closes from the last point back to the first
    editor.closedLoop = true;
    editor.pathChanged = true;
    handOver (3);
    EXPECT_LT (padAtPhase (processor, head, 2.5f).getDistanceFrom (onPad (along (drawn[2], drawn[0], 0.5f))), 0.003f);
}
