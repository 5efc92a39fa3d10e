/*
 * Drives an XYPad bound to the processor's blend and tone parameters through simulated presses and
 * drags, host automation and resizing. It then checks the pad's normalised x and y, the plain
 * parameter values and what each HostView counted on the host's side. Each test clears the
 * HostView counters, acts on the pad or the processor, then runs guitest::dispatchPendingMessages
 * so that updates queued on the message loop arrive before anything is checked. On a 380 px pad
 * the area is 7..373, so a pixel p maps to (p − 7) / 366. Blend runs 0..100 from left to right.
 * Tone runs from 100 at the top to −100 at the bottom, and pad.y is (tone + 100) / 200, so a y of
 * 1 is the top.
 */
#include "GuiTestSupport.h"
#include "PadTestSupport.h"

#include "effect/dsp/PluginProcessor.h"
#include "framework/gui/pad/XYPad.h"

#include <gtest/gtest.h>

#include <thread>

using padtest::HostView;

namespace
{
    /** A pad at the window's default size (380 units = 380 px, point radius 7, area 7..373)
        bound to the effect's "blend" and "tone". */
    class XYPadBinding : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            pad.setBounds (0, 0, 380, 380);
            attach();
        }

        // Kept apart from SetUp so that a test can drop both attachments and bind again, which is
        // how the pad's starting values are checked against the current parameters.
        void attach()
        {
            xAttachment = std::make_unique<ParameterAttachmentX> (*processor.valueTreeState.getParameter ("blend"), pad, nullptr);
            yAttachment = std::make_unique<ParameterAttachmentY> (*processor.valueTreeState.getParameter ("tone"), pad, nullptr);
        }

        // These read the parameters in plain units, not normalised 0..1: judging by the values the
        // tests expect, blend is 0..100 and tone is −100..100.
        float blend() { return padtest::getPlain (processor, "blend"); }
        float tone() { return padtest::getPlain (processor, "tone"); }

        // Members are built in declaration order and destroyed in reverse. The processor therefore
        // exists before the HostViews read its parameters, and the attachments are destroyed
        // before the pad and the processor they refer to.
        VlxAudioProcessor processor;
        XYPad pad;
        std::unique_ptr<ParameterAttachmentX> xAttachment;
        std::unique_ptr<ParameterAttachmentY> yAttachment;
        HostView blendHost { *processor.valueTreeState.getParameter ("blend") };
        HostView toneHost { *processor.valueTreeState.getParameter ("tone") };
    };
}

TEST_F (XYPadBinding, PressAndDragReachTheHostAsCompleteGesturesAndPinToTheEdges)
{
    // When isPress is set, the step is a single press at position; otherwise it is a drag from (7,
    // 7), the area's top-left corner, to position. blend and tone are the plain values expected
    // afterwards.
    struct Step { bool isPress; juce::Point<float> position; float blend, tone; };
    // In the third row, (99.5, 281.5) is read as (100, 282): 93 / 366 gives blend ≈ 25.41, and 275
    // px down gives tone = 100 − 200 · 275 / 366 ≈ −50.27. Points outside the area are clamped to
    // its edge first, so (600, 900) becomes (373, 373) and (−50, 120) becomes (7, 120).
    const Step steps[] = {
        { true, { 7, 7 }, 0.0f, 100.0f },           // top-left corner of the area
        { false, { 190, 190 }, 50.0f, 0.0f },        // the middle
        { false, { 99.5f, 281.5f }, 100.0f * 93.0f / 366.0f, 100.0f - 200.0f * 275.0f / 366.0f }, // read as (100, 282)
        { false, { 600, 900 }, 100.0f, -100.0f },    // outside, below right: pinned to the corner
        { false, { -50, 120 }, 0.0f, 100.0f - 200.0f * 113.0f / 366.0f },
        { true, { 0, 120 }, 0.0f, 100.0f - 200.0f * 113.0f / 366.0f },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.position.toString());
        // The counters are cleared on every step so that each assertion sees only that step's
        // gestures and changes.
        blendHost.reset();
        toneHost.reset();

        if (s.isPress)
            padtest::press (pad, s.position);
        else
            padtest::dragTo (pad, { 7, 7 }, s.position);
        guitest::dispatchPendingMessages();

        // xValue holds the same normalised x, so a blend of 50 expects 0.5.
        const auto expectedX = s.blend / 100.0f;
        EXPECT_GE (pad.x, 0.0f);
        EXPECT_LE (pad.x, 1.0f);
        EXPECT_NEAR (blend(), s.blend, 0.001f);
        EXPECT_NEAR (tone(), s.tone, 0.001f);
        EXPECT_NEAR ((double) pad.xValue.getValue(), expectedX, 0.002);

        // Both hosts must end every step with the gesture closed and with no change that arrived
        // outside a begin/end pair.
        for (auto* host : { &blendHost, &toneHost })
        {
            EXPECT_EQ (host->gestureStarts, host->gestureEnds) << "every gesture is closed";
            EXPECT_EQ (host->changesOutsideGesture, 0) << "no value reaches the host outside a gesture";
            EXPECT_FALSE (host->inGesture);
        }
    }

    // the last press was where the point already stood: nothing new for the host
    EXPECT_EQ (blendHost.valueChanges, 0);
    EXPECT_EQ (blendHost.gestureStarts, 0);
}

TEST_F (XYPadBinding, ADragIsOneGesturePerNotificationAndQuickMovesCollapse)
{
    // The point starts at the centre (blend 50), and what that press sent is cleared, so only the
    // drags below are counted.
    padtest::press (pad, { 190, 190 });
    guitest::dispatchPendingMessages();
    blendHost.reset();

    // three moves before the message loop runs: the value notifies once, with the latest position
    padtest::dragTo (pad, { 190, 190 }, { 200, 190 });
    padtest::dragTo (pad, { 190, 190 }, { 250, 190 });
    padtest::dragTo (pad, { 190, 190 }, { 281.5f, 190 });
    guitest::dispatchPendingMessages();

    // A single gesture wraps all three moves and carries the final x: (282 − 7) / 366 gives blend
    // ≈ 75.14.
    EXPECT_EQ (blendHost.gestureStarts, 1);
    EXPECT_EQ (blendHost.gestureEnds, 1);
    EXPECT_NEAR (blend(), 100.0f * (282.0f - 7.0f) / 366.0f, 0.01f);
    EXPECT_EQ (toneHost.valueChanges, 0) << "tone did not move";
}

TEST_F (XYPadBinding, SecondPressOfADoubleClickLeavesThePoint)
{
    // The last argument is the click count. The press and release at (300, 300) pass 2, and the
    // pad must ignore them, keeping both the point and the parameters from the first click.
    padtest::press (pad, { 100, 100 }, 1);
    padtest::release (pad, { 100, 100 }, { 100, 100 });
    guitest::dispatchPendingMessages();
    const auto x = pad.x, y = pad.y;
    const auto b = blend(), t = tone();

    padtest::press (pad, { 300, 300 }, 2);
    padtest::release (pad, { 300, 300 }, { 300, 300 }, 2);
    guitest::dispatchPendingMessages();

    EXPECT_EQ (pad.x, x);
    EXPECT_EQ (pad.y, y);
    EXPECT_EQ (blend(), b);
    EXPECT_EQ (tone(), t);
}

TEST_F (XYPadBinding, HostAutomationMovesThePointWithoutAGesture)
{
    // Tone 0 is the middle of −100..100, so y is 0.5 once the queued update is delivered.
    padtest::setPlain (processor, "tone", 0.0f);
    guitest::dispatchPendingMessages();
    EXPECT_FLOAT_EQ (pad.y, 0.5f);
    EXPECT_DOUBLE_EQ ((double) pad.yValue.getValue(), 0.5);

    // Values whose trip to 0..1 and back does not land exactly on the parameter's value: the
    // pad's echo must not reach the host as a gesture of its own.
    for (const auto t : { 33.3333f, -63.21f, 12.345f, 99.99f, -0.7f })
    {
        // Blend is set to the same normalised value as tone, (t + 100) / 2. At the end both pad.x
        // and pad.y are (−0.7 + 100) / 200 = 0.4965.
        padtest::setPlain (processor, "tone", t);
        padtest::setPlain (processor, "blend", (t + 100.0f) / 2.0f);
    }
    guitest::dispatchPendingMessages();
    EXPECT_NEAR (pad.y, (-0.7f + 100.0f) / 200.0f, 1.0e-6f);
    EXPECT_NEAR (pad.x, (-0.7f + 100.0f) / 200.0f, 1.0e-6f);

    // automation from the audio thread reaches the pad through the message loop
    std::thread automation ([this] { padtest::setPlain (processor, "blend", 25.0f); });
    // The value is set from another thread, which is then joined; the pad only sees the value
    // after the message loop runs on this thread.
    automation.join();
    guitest::dispatchPendingMessages();
    EXPECT_FLOAT_EQ (pad.x, 0.25f);

    for (auto* host : { &blendHost, &toneHost })
    {
        EXPECT_EQ (host->gestureStarts, 0);
        EXPECT_EQ (host->gestureEnds, 0);
        // Every counted change arrived outside a gesture, so only the automation itself reached
        // the host and none of the pad's echoes went back.
        EXPECT_EQ (host->valueChanges, host->changesOutsideGesture) << "only the automation itself";
    }
    EXPECT_FLOAT_EQ (blend(), 25.0f);
    EXPECT_NEAR (tone(), -0.7f, 1.0e-4f);
}

TEST_F (XYPadBinding, AttachmentsStartFromTheParametersAndLetGoWhenDestroyed)
{
    // The attachments are detached first, so values set afterwards must leave the pad where it
    // was.
    const auto startX = pad.x;
    xAttachment.reset();
    yAttachment.reset();
    padtest::setPlain (processor, "blend", 30.0f);
    padtest::setPlain (processor, "tone", -50.0f);
    guitest::dispatchPendingMessages();
    EXPECT_EQ (pad.x, startX) << "detached: the pad no longer follows";

    attach();
    // Attaching again reads the parameters at once, before any messages are dispatched: blend 30
    // gives x 0.3, and tone −50 gives y (−50 + 100) / 200 = 0.25.
    EXPECT_FLOAT_EQ (pad.x, 0.3f);
    EXPECT_FLOAT_EQ (pad.y, 0.25f);
    guitest::dispatchPendingMessages();
    EXPECT_EQ (blendHost.gestureStarts, 0) << "the initial update is not a user gesture";

    xAttachment.reset();
    yAttachment.reset();
    blendHost.reset();
    // With no attachment, the press still moves the pad to x 0, but blend keeps its value of 30.
    padtest::press (pad, { 7, 7 });
    guitest::dispatchPendingMessages();
    EXPECT_FLOAT_EQ (pad.x, 0.0f);
    EXPECT_EQ (blendHost.valueChanges, 0);
    EXPECT_FLOAT_EQ (blend(), 30.0f);
}

TEST_F (XYPadBinding, LayoutFollowsTheWidthAndATooFlatPadIgnoresTheMouse)
{
    struct Case { int w, h; float radius; juce::Rectangle<float> area; };
    // The radius is width · 7 / 380, and the area is the bounds inset by that radius on every
    // side. A height at or below twice the radius leaves an area of zero height, as with 380 × 14
    // and 380 × 10.
    const Case cases[] = {
        { 380, 380, 7.0f, { 7, 7, 366, 366 } },
        { 760, 760, 14.0f, { 14, 14, 732, 732 } },
        { 190, 190, 3.5f, { 3.5f, 3.5f, 183, 183 } },
        { 380, 14, 7.0f, { 7, 7, 366, 0 } },
        { 380, 10, 7.0f, { 7, 7, 366, 0 } },
    };

    for (const auto& c : cases)
    {
        pad.setBounds (0, 0, c.w, c.h);
        EXPECT_FLOAT_EQ (pad.pointRadius, c.radius);
        EXPECT_EQ (pad.area, c.area) << c.w << "x" << c.h;
    }

    // the last case: no area, so a press changes nothing and no ring is visible
    const auto startX = pad.x;
    blendHost.reset();
    // The 380 × 10 layout from the last case is still in place, so this press lands on a pad with
    // no area.
    padtest::press (pad, { 300, 2 });
    guitest::dispatchPendingMessages();
    EXPECT_EQ (pad.x, startX);
    EXPECT_EQ (blendHost.valueChanges, 0);
    EXPECT_TRUE (guitest::isBlank (guitest::snapshot (pad)));
}

TEST_F (XYPadBinding, DrawsOnlyTheRingAroundThePoint)
{
    pad.colour = juce::Colour (0xffb3d0e4);
    // Blend 25 gives x 0.25 and tone 50 gives y 0.75. With area 7..373, both map to 7 + 0.25 · 366
    // = 98.5, the centre used below.
    padtest::setPlain (processor, "blend", 25.0f);
    padtest::setPlain (processor, "tone", 50.0f); // y = 0.75: a quarter down from the top
    const auto image = guitest::snapshot (pad);

    // centre (98.5, 98.5); the ring's middle lies 5.75 px from it, at 3/4 alpha while no button is down
    const auto around = juce::Rectangle<int> (90, 90, 18, 18);
    int maxAlpha = 0;
    for (int y = around.getY(); y < around.getBottom(); ++y)
        for (int x = around.getX(); x < around.getRight(); ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());

    // Three quarters of 255 is about 191, which is the ceiling; the floor of 150 only asks that
    // the ring be clearly visible.
    EXPECT_GE (maxAlpha, 150);
    EXPECT_LE (maxAlpha, 191);
    // (104, 98) lies 5.5 px right of the centre, close to the ring's middle at 5.75 px.
    EXPECT_GT (image.getPixelAt (104, 98).getAlpha(), 100) << "on the ring";
    EXPECT_EQ (image.getPixelAt (98, 98).getAlpha(), 0) << "the ring is not filled";
    EXPECT_EQ (guitest::countOpaquePixels (image), guitest::countOpaquePixels (image.getClippedImage (around)))
        << "nothing is drawn away from the point";
}
