/*
 * Gives the pad area the effect's colours: first the pad and the dot, then the path editor's
 * rubber band, points, joins and loop, then both text colours of the three selectors, and last the
 * panel's own custom colours. Each child is repainted once its colours are set.
 */
#include "effect/gui/PadAreaColours.h"

using namespace juce;

void applyPadAreaColours (MainControls& controls)
{
    const Colour accent { 0xffb3d0e4 };

    controls.pad.colour = accent;
    controls.pad.repaint();
    controls.valueDisplay.colour = accent;
    controls.valueDisplay.repaint();

    auto& editor = controls.pathEditor;
    editor.rubberBandColour = Colours::cadetblue;
    editor.repaint();
    editor.pointColour = accent;
    editor.repaint();
    editor.joinColour = accent.interpolatedWith (Colours::white, 0.3f);
    editor.repaint();
    editor.loopColour = Colour (0x99b3d0e4);
    editor.repaint();

    for (auto* selector : { &controls.directionSelector, &controls.speedSelector, &controls.modeSelector })
        selector->textColours[0] = Colour (0x66b3d0e4);
    for (auto* selector : { &controls.directionSelector, &controls.speedSelector, &controls.modeSelector })
    {
        selector->textColours[1] = Colour (0x99b3d0e4);
        selector->repaint();
    }

    // These five calls cover every ColourID below numColours, so each entry of the panel's colour
    // array is set here.
    controls.setCustomColour (MainControls::labelTextColour, accent);
    controls.setCustomColour (MainControls::guideColour, Colour (0x33b3d0e4));
    controls.setCustomColour (MainControls::frameColour, Colour (0x1ab3d0e4));
    controls.setCustomColour (MainControls::gradientInnerColour, Colour (0x1ab3d0e4));
    controls.setCustomColour (MainControls::gradientOuterColour, Colour (0x005dacc5));
}
