#include "TestEffect.h"
#include "common/TestHelpers.h"
#include "framework/processor/StateSerializer.h"

#include <gtest/gtest.h>

// The stored oversampling number: the factor's index, plus 4 for a linear-phase first stage.
TEST (StateSerializer, OversamplingIsStoredAsOneNumber)
{
    struct Case { int index; bool linearPhase; int stored; };
    const Case cases[] = { { 0, false, 0 }, { 1, false, 1 }, { 3, false, 3 }, { 1, true, 5 }, { 3, true, 7 },
                           { 0, true, 0 } };   // no oversampling has no first stage to be linear

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        EXPECT_EQ ((StoredOversampling { c.index, c.linearPhase }).toStored(), c.stored);
        const auto read = StoredOversampling::fromStored (c.stored);
        EXPECT_EQ (read.index, c.index);
        EXPECT_EQ (read.linearPhase, c.linearPhase && c.index >= 1);
    }
}

// A session document carries every extra back; a preset never names a last preset.
TEST (StateSerializer, DocumentsCarryTheirExtras)
{
    vktest::clearFactoryPresets();
    TestEffect p;
    StateSerializer serializer (p.valueTreeState);
    juce::ValueTree path ("ModData");
    path.setProperty ("size", 2, nullptr);

    const auto lastPreset = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("a.preset");
    for (bool isPresetLoad : { false, true })
    {
        SCOPED_TRACE (isPresetLoad);
        auto document = serializer.createDocument (path, { 1, 2, lastPreset, false });
        StateSerializer::addSessionExtras (*document, { { 2, true }, false, 1.5f });

        const auto restored = serializer.read (*document, isPresetLoad);
        ASSERT_TRUE (restored.has_value());
        const auto& extras = restored->extras;
        EXPECT_EQ (extras.modRateMode, 1);
        EXPECT_EQ (extras.modDirection, 2);
        EXPECT_EQ (extras.factoryContent, false);
        ASSERT_TRUE (extras.oversampling.has_value());
        EXPECT_EQ (extras.oversampling->index, 2);
        EXPECT_TRUE (extras.oversampling->linearPhase);
        EXPECT_EQ (extras.modPositionSync, false);
        EXPECT_EQ (extras.interfaceSize, 1.5f);
        EXPECT_EQ (extras.lastPreset.has_value(), ! isPresetLoad);
        if (! isPresetLoad)
        {
            EXPECT_EQ (*extras.lastPreset, lastPreset);
        }
        EXPECT_EQ ((int) restored->modData.getProperty ("size"), 2);
        EXPECT_TRUE (restored->parameters.hasType (p.valueTreeState.state.getType()));
        EXPECT_EQ (document->getChildByName ("Extras"), nullptr);
    }
}

// Another product's document is not read, and is left as it was.
TEST (StateSerializer, OtherProductsDocumentsAreLeftAlone)
{
    vktest::clearFactoryPresets();
    TestEffect p;
    StateSerializer serializer (p.valueTreeState);
    auto document = serializer.createDocument (juce::ValueTree ("ModData"), { 0, 0, {}, true });
    document->getChildByName ("Extras")->setAttribute ("PluginID", "Something Else");

    EXPECT_FALSE (serializer.read (*document, false).has_value());
    EXPECT_NE (document->getChildByName ("Extras"), nullptr);
}

// Chunks too short to hold a header, or whose text is not a document, never reach the reader.
TEST (StateSerializer, UnreadableChunksAreRefused)
{
    const char tooShort[] = "VC2!1234";
    EXPECT_FALSE (StateSerializer::isReadableSessionChunk (nullptr, 100));
    EXPECT_FALSE (StateSerializer::isReadableSessionChunk (tooShort, 8));

    vktest::clearFactoryPresets();
    TestEffect p;
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    EXPECT_TRUE (StateSerializer::isReadableSessionChunk (chunk.getData(), (int) chunk.getSize()));
}
