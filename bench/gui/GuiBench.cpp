// vk-gui-bench: the paint and timer costs of the window's panels, one "name value unit" line per
// figure. Panels repaint up to 50 times a second, so each figure is to be read against 20 ms.
//
//   vk-gui-bench [filter]    runs the groups whose name contains the filter

#include "GuiBench.h"

#include <chrono>
#include <iostream>

std::vector<GuiBench>& guiBenches()
{
    static std::vector<GuiBench> benches;
    return benches;
}

double microsecondsPerCall (const std::function<void()>& call, int callsPerRound, int rounds)
{
    using clock = std::chrono::steady_clock;
    call(); // warm caches, fonts and image caches first
    double best = 1.0e30;
    for (int r = 0; r < rounds; ++r)
    {
        const auto start = clock::now();
        for (int i = 0; i < callsPerRound; ++i)
            call();
        const auto elapsed = std::chrono::duration<double, std::micro> (clock::now() - start).count();
        best = std::min (best, elapsed / callsPerRound);
    }
    return best;
}

double microsecondsPerPaint (juce::Component& component, int paintsPerRound, int rounds)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    return microsecondsPerCall ([&]
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }, paintsPerRound, rounds);
}

void printFigure (const juce::String& name, double value, const juce::String& unit)
{
    std::cout << name << " " << juce::String (value, 2) << " " << unit << std::endl;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceGui;
    const juce::String filter = argc > 1 ? juce::String (argv[1]) : juce::String();

    for (const auto& bench : guiBenches())
        if (filter.isEmpty() || bench.name.containsIgnoreCase (filter))
            bench.run();

    return 0;
}
