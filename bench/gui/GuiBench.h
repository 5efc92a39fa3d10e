#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** One group of figures of vk-gui-bench, registered from its own source file so each part of the
    window keeps its paint benchmark beside the others:

        static const GuiBenchRegistration padArea { "pad area", [] { ... printFigure (...); } };
*/
struct GuiBench
{
    juce::String name;
    std::function<void()> run;
};

std::vector<GuiBench>& guiBenches();

struct GuiBenchRegistration
{
    GuiBenchRegistration (juce::String name, std::function<void()> run)
    {
        guiBenches().push_back ({ std::move (name), std::move (run) });
    }
};

/** Mean time in microseconds of painting the component (and its children) into an image of its
    own size, as the window does on a repaint; the best of several rounds, so a busy machine only
    ever makes the figure worse. */
double microsecondsPerPaint (juce::Component&, int paintsPerRound = 50, int rounds = 5);

/** Mean time in microseconds of one call of the routine, the best of several rounds. */
double microsecondsPerCall (const std::function<void()>&, int callsPerRound = 50, int rounds = 5);

/** Prints one "name value unit" line. */
void printFigure (const juce::String& name, double value, const juce::String& unit);
