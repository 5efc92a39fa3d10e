#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** A panel that vk-snapshot renders at each window scale. Panels register themselves from their
    own source file, so each part of the window keeps its review pictures beside its own code:

        static const SnapshotPageRegistration padArea { "pad-area", [] (float scale) { ... } };

    The factory returns a component already sized for the scale; it is painted with its children
    into "<name>@<scale>x.png". A page may return several components, one picture each, by
    registering several names. */
struct SnapshotPage
{
    juce::String name;
    std::function<std::unique_ptr<juce::Component> (float scale)> create;
};

std::vector<SnapshotPage>& snapshotPages();

struct SnapshotPageRegistration
{
    SnapshotPageRegistration (juce::String name, std::function<std::unique_ptr<juce::Component> (float)> create)
    {
        snapshotPages().push_back ({ std::move (name), std::move (create) });
    }
};
