/*
 * Decodes resources compiled into the binary: a typeface from the embedded font, and SVG data into
 * a drawable or, through that drawable, one outline path. Null or non-positive input yields an
 * empty result.
 */
#include "framework/gui/EmbeddedArtwork.h"

#include <BinaryData.h>

juce::Typeface::Ptr EmbeddedArtwork::createTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::condensedSansMedium_ttf,
                                                    (size_t) BinaryData::condensedSansMedium_ttfSize);
}

std::unique_ptr<juce::Drawable> EmbeddedArtwork::createDrawable (const void* data, int size)
{
    // The guard runs before the size_t cast, which would turn a negative size into a huge one.
    if (data == nullptr || size <= 0)
        return {};

    return juce::Drawable::createFromImageData (data, (size_t) size);
}

juce::Path EmbeddedArtwork::createOutline (const void* data, int size)
{
    if (auto drawable = createDrawable (data, size))
        return drawable->getOutlineAsPath();

    return {};
}
