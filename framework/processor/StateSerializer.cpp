/*
 * Turns the processor's state into XML documents and back. createDocument copies the parameter
 * tree, puts the path tree first among its children and appends an "Extras" element;
 * addSessionExtras then adds the session-only attributes to that element. read works the other
 * way: it checks the product ID and pulls each extra that is present into an optional. It then
 * removes the Extras element, splits the path child from the parameter tree and replaces
 * non-finite parameter values. The two static readers screen raw host chunks and preset files
 * before any XML parsing happens.
 */
#include "framework/processor/StateSerializer.h"

#include "framework/processor/Parameters.h"
#include "framework/processor/StateText.h"

#include <cmath>

namespace
{
juce::XmlElement* findExtras (juce::XmlElement& document)
{
    // Tag names match without regard to case. The first matching child wins, and nullptr means the
    // document has none.
    for (auto* child : document.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Extras"))
            return child;
    return nullptr;
}
} // namespace

//==============================================================================
StoredOversampling StoredOversampling::fromStored (int value) noexcept
{
    // Example: 6 gives index 2 with linear phase, and 2 gives index 2 without it. A stored 4 reads
    // as index 0 without linear phase, because the flag needs a value above 4.
    return { value % 4, value > 4 };
}

int StoredOversampling::toStored() const noexcept
{
    // Index 0 never stores the flag, so "none" is always written as 0. Example: index 3 with
    // linear phase is written as 7.
    return (linearPhase && index >= 1) ? index + 4 : index;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> StateSerializer::createDocument (const juce::ValueTree& modData, const PresetExtras& extras) const
{
    auto state = parameters.copyState();
    // Inserting at position 0 places the path ahead of every parameter child in the document.
    state.addChild (modData.createCopy(), 0, nullptr);

    auto xml = state.createXml();
    auto* element = xml->createNewChildElement ("Extras");
    element->setAttribute ("ModRateMode", extras.modRateMode);
    element->setAttribute ("ModDirection", extras.modDirection);
    element->setAttribute ("LastPreset", extras.lastPreset.getFullPathName());
    element->setAttribute ("PluginVersion", product::versionString);
    element->setAttribute ("PluginID", product::productName);
    element->setAttribute ("FactoryContent", extras.factoryContent);
    return xml;
}

void StateSerializer::addSessionExtras (juce::XmlElement& document, const SessionExtras& extras)
{
    for (auto* child : document.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("Extras"))
        {
            // Only the first Extras child is touched, and a document without one gets nothing
            // added.
            child->setAttribute ("OverSampling", extras.oversampling.toStored());
            child->setAttribute ("ModPositionSync", extras.modPositionSync);
            child->setAttribute ("InterfaceSize", (double) extras.interfaceSize);
            break;
        }
    }
}

//==============================================================================
std::optional<StateSerializer::RestoredState> StateSerializer::read (juce::XmlElement& document, bool isPresetLoad) const
{
    auto* extrasElement = findExtras (document);

    // This returns before anything is removed, so a document from another product, or one without
    // Extras, is left unchanged.
    if (extrasElement == nullptr || extrasElement->getStringAttribute ("PluginID") != product::productName)
        return std::nullopt;

    RestoredState restored;
    auto& extras = restored.extras;
    const auto& e = *extrasElement;

    // A preset load ignores any LastPreset. A relative path becomes an empty File rather than
    // being resolved against the working folder.
    if (e.hasAttribute ("LastPreset") && ! isPresetLoad)
    {
        const auto path = e.getStringAttribute ("LastPreset");
        extras.lastPreset = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    if (e.hasAttribute ("FactoryContent"))
        extras.factoryContent = e.getBoolAttribute ("FactoryContent");

    if (e.hasAttribute ("OverSampling"))
        extras.oversampling = StoredOversampling::fromStored (e.getIntAttribute ("OverSampling"));

    if (e.hasAttribute ("ModPositionSync"))
        extras.modPositionSync = e.getBoolAttribute ("ModPositionSync");

    // Out-of-range numbers are clamped: a rate mode of 5 reads as 1, and a direction of -2 reads
    // as 0.
    if (e.hasAttribute ("ModRateMode"))
        extras.modRateMode = juce::jlimit (0, 1, e.getIntAttribute ("ModRateMode"));

    if (e.hasAttribute ("ModDirection"))
        extras.modDirection = juce::jlimit (0, 3, e.getIntAttribute ("ModDirection"));

    if (e.hasAttribute ("InterfaceSize"))
        extras.interfaceSize = (float) e.getDoubleAttribute ("InterfaceSize");

    // Extras is removed before the conversion so it never turns up as a child of the parameter
    // tree.
    document.removeChildElement (extrasElement, true);

    auto tree = juce::ValueTree::fromXml (document);

    if (auto modChild = tree.getChildWithName ("ModData"); modChild.isValid())
    {
        restored.modData = modChild;
        // Detaching the path leaves the returned parameter tree holding only what the document had
        // besides the path.
        tree.removeChild (modChild, nullptr);
    }

    // A damaged document may give a parameter a value that reads as NaN or infinity: the host
    // would show it and the chain would turn it into NaN audio. Such a value reads as the
    // parameter's default, like a missing one.
    for (auto child : tree)
    {
        if (! child.hasType ("PARAM") || std::isfinite ((double) child.getProperty ("value")))
            continue;

        // An unknown ID is left as it is. A known one gets its default, converted from its 0..1
        // form into the parameter's own range.
        if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }

    restored.parameters = tree;
    return restored;
}

//==============================================================================
bool StateSerializer::isReadableSessionChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return false;

    // Bytes 4 to 7 hold the stored text length, read as little-endian. The first four bytes are
    // not inspected here.
    const auto storedCount = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // The count is capped at what the chunk actually holds after its eight-byte header, so an
    // overstated length cannot push the check past the end. A zero or negative result fails.
    const auto textBytes = juce::jmin (storedCount, sizeInBytes - 8);

    return textBytes >= 1 && StateText::isReadable (juce::addBytesToPointer (data, 8), (size_t) textBytes);
}

std::unique_ptr<juce::XmlElement> StateSerializer::readPresetFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;

    juce::MemoryBlock bytes;

    // If the file does not load, or StateText::isReadable refuses its bytes, the result is nullptr
    // and nothing is parsed.
    if (! file.loadFileAsData (bytes) || ! StateText::isReadable (bytes.getData(), bytes.getSize()))
        return nullptr;

    return juce::parseXML (juce::MemoryInputStream (bytes, false).readEntireStreamAsString());
}
