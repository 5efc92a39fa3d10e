#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Decoders for the artwork and typeface compiled into the module. */
struct EmbeddedArtwork
{
    /** A fresh typeface made from the embedded condensed medium font. */
    static juce::Typeface::Ptr createTypeface();

    /** An SVG resource as a drawable that keeps its own colours. */
    static std::unique_ptr<juce::Drawable> createDrawable (const void* data, int size);

    /** An SVG resource reduced to the outline of the whole drawing, for widgets that
        fill icons with their own colours. Empty when the data does not decode. */
    static juce::Path createOutline (const void* data, int size);
};
