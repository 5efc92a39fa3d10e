#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

/** The oversampling choice as a saved document stores it in "OverSampling": the index of the
    factor (0 = none, 1..3 = 2x..8x), plus 4 when the first stage is linear-phase (which only
    an index of 1 or more has). */
struct StoredOversampling
{
    int index = 0;
    bool linearPhase = false;

    static StoredOversampling fromStored (int value) noexcept;
    int toStored() const noexcept;
};

/** What a document's "Extras" element says beside the parameters and the path. Each field is
    there only when the document has it. */
struct StateExtras
{
    std::optional<juce::File> lastPreset;       // only from a session: a preset never names a preset
    std::optional<bool> factoryContent;
    std::optional<StoredOversampling> oversampling;
    std::optional<bool> modPositionSync;
    std::optional<int> modRateMode;              // 0..1
    std::optional<int> modDirection;             // 0..3
    std::optional<float> interfaceSize;
};

/** Writes and reads the processor's state documents: the parameters, the modulation path
    ("ModData") and an "Extras" element. A preset file holds the document as text; a host
    session holds it as JUCE's binary XML with the session-only extras added (oversampling,
    position sync, interface size).

    Reading never touches the processor: it hands back what the document says, parameters
    repaired where a damaged document gives them no number, and the owner applies it in its
    own order.
*/
class StateSerializer
{
public:
    explicit StateSerializer (juce::AudioProcessorValueTreeState& parameterState) : parameters (parameterState) {}

    struct PresetExtras
    {
        int modRateMode;
        int modDirection;
        juce::File lastPreset;
        bool factoryContent;
    };

    struct SessionExtras
    {
        StoredOversampling oversampling;
        bool modPositionSync;
        float interfaceSize;
    };

    /** The document a preset holds: parameters, path and the extras every document has. */
    std::unique_ptr<juce::XmlElement> createDocument (const juce::ValueTree& modData, const PresetExtras& extras) const;

    /** Adds what only a host session keeps to a document made by createDocument(). */
    static void addSessionExtras (juce::XmlElement& document, const SessionExtras& extras);

    struct RestoredState
    {
        StateExtras extras;
        juce::ValueTree parameters;     // ready for AudioProcessorValueTreeState::replaceState
        juce::ValueTree modData;        // invalid when the document has no path
    };

    /** What the document says, or nothing when it is not this product's (then the document
        is left as it was). The extras are taken out of the document as they are read. */
    std::optional<RestoredState> read (juce::XmlElement& document, bool isPresetLoad) const;

    /** Whether a host's chunk may be handed to the binary XML reader: a header, a size and
        text that reads as a document (StateText), nothing that would make the reader run off. */
    static bool isReadableSessionChunk (const void* data, int sizeInBytes);

    /** The document in a preset file, or nullptr when the file is missing or not readable. */
    static std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

private:
    juce::AudioProcessorValueTreeState& parameters;
};
