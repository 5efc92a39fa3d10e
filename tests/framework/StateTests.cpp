/*
 * Tests how the processor saves and restores its state from host chunks, from XML documents given
 * to replaceStateWithXml, and from preset files given to loadPreset. The State fixture clears
 * factory presets before each test and supplies helpers that take a chunk, flatten all restorable
 * state into one comparable string, find the Extras element, and set a processor far from its
 * defaults. The tests cover chunk byte layout and attribute order, clamping of each Extras
 * attribute, and the plugin-identity check. They also check that damaged chunks and preset files
 * are refused without side effects, which settings a preset leaves to the host, and the bounding
 * of non-finite or huge values.
 */
#include "TestEffect.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
class State : public ::testing::Test
{
protected:
    void SetUp() override { vktest::clearFactoryPresets(); }

    static juce::MemoryBlock chunkOf (OrvanEffectProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Everything a state can change, as one comparable text.
    static juce::String wholeState (OrvanEffectProcessor& p)
    {
        // Fields outside the XML are appended with '|' separators, so one string comparison also
        // catches changes to oversampling, position sync, interface size, last preset and
        // staging-point count.
        auto xml = p.getStateAsXml();
        return xml->toString() + "|" + juce::String (p.oversamplingIndex) + "|" + juce::String ((int) p.linearPhaseOversampling)
             + "|" + juce::String ((int) p.modPositionSync.load()) + "|" + juce::String (p.interfaceSize)
             + "|" + p.lastPresetPath.getFullPathName() + "|" + juce::String (p.getStagingPointCount());
    }

    static juce::XmlElement* extrasOf (juce::XmlElement& xml) { return xml.getChildByName ("Extras"); }

    // Moves parameters and extras away from their defaults and sets a three-point path with
    // direction 2 and rate mode 1, which is what the round-trip test reads back. A restore that
    // skips any field therefore shows up.
    static void configure (TestEffect& p)
    {
        setRawParameter (p, "mainOn", 0.0f);
        setRawParameter (p, "mainIn", -12.5f);
        setRawParameter (p, "mix", 73.0f);
        setRawParameter (p, "mainOut", 3.0f);
        setRawParameter (p, "modOn", 0.0f);
        setRawParameter (p, "modRate", 8.0f);
        setRawParameter (p, "8ve", 2.0f);
        setRawParameter (p, "size", 12.0f);
        setRawParameter (p, "decay", 88.0f);
        setRawParameter (p, "blend", 41.25f);
        setRawParameter (p, "tone", -37.5f);
        setRawParameter (p, "mod", 9.0f);
        setRawParameter (p, "dyn", -64.0f);
        setPath (p, { { 0.1f, 0.2f }, { 0.3f, 0.4f }, { 0.5f, 0.6f } }, 2, 1);
        p.lastPresetPath = juce::File ("/tmp/some/Preset Name.twvp");
        p.factoryContent = false;
        // Index 2 with linear phase is stored as 2 + 4 = 6, as checked below.
        p.oversamplingIndex = 2;
        p.linearPhaseOversampling = true;
        p.modPositionSync = false;
        p.interfaceSize = 1.5f;
    }
};
} // namespace

TEST_F (State, HostChunkRoundTripRestoresEverything)
{
    TestEffect source;
    configure (source);
    const auto chunk = chunkOf (source);

    // The chunk layout: magic, count, one line of XML, a trailing zero.
    ASSERT_GT (chunk.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (chunk.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length counts only the text, so the total is 4 magic + 4 length + text + 1 zero; a
    // 509-byte chunk carries 500.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
    const auto text = juce::String::fromUTF8 (bytes + 8, (int) chunk.getSize() - 9);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.startsWith ("<?xml"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // ModData must be the first child and Extras the last, with Extras attributes in exactly this
    // order.
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "ModData");
    auto* extras = extrasOf (*xml);
    ASSERT_NE (extras, nullptr);
    EXPECT_EQ (xml->getChildElement (xml->getNumChildElements() - 1), extras);
    const juce::StringArray order { "ModRateMode", "ModDirection", "LastPreset", "PluginVersion", "PluginID",
                                    "FactoryContent", "OverSampling", "ModPositionSync", "InterfaceSize" };
    ASSERT_EQ (extras->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (extras->getAttributeName (i), order[i]);
    EXPECT_EQ (extras->getStringAttribute ("OverSampling"), "6");
    EXPECT_EQ (extras->getStringAttribute ("PluginVersion"), "1.0.0");
    EXPECT_EQ (extras->getStringAttribute ("InterfaceSize"), "1.5");

    TestEffect restored;
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Raw values of every exposed parameter are compared, and each failure names the parameter id.
    for (auto* param : source.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getParameterID();
        EXPECT_EQ (restored.valueTreeState.getRawParameterValue (id)->load(), source.valueTreeState.getRawParameterValue (id)->load()) << id;
    }
    EXPECT_TRUE (restored.modData.isEquivalentTo (source.modData));
    EXPECT_EQ (restored.modDirection.load(), 2);
    EXPECT_EQ (restored.modRateMode.load(), 1);
    EXPECT_EQ (restored.lastPresetPath, source.lastPresetPath);
    EXPECT_FALSE (restored.factoryContent.load());
    EXPECT_EQ (restored.oversamplingIndex, 2);
    EXPECT_TRUE (restored.linearPhaseOversampling);
    EXPECT_FALSE (restored.modPositionSync.load());
    EXPECT_FLOAT_EQ (restored.interfaceSize, 1.5f);
    EXPECT_EQ (restored.getStagingPointCount(), 3);
    // wholeState also covers the XML text and the staging count, so a field missed by the checks
    // above still shows here.
    EXPECT_EQ (wholeState (restored), wholeState (source));

    // The whole hand-off is announced.
    EXPECT_TRUE (restored.controlsNeedUpdate.load());
    EXPECT_TRUE (restored.presetInfoNeedsUpdate.load());
    EXPECT_TRUE (restored.modSettingsChanged.load());
    EXPECT_TRUE (restored.frameworkListener.changed.load());
    EXPECT_TRUE (restored.effectListener.changed.load());
}

TEST_F (State, ExtrasAttributesAreReadByTheirRules)
{
    struct Case
    {
        const char* attribute;
        const char* value;
        std::function<void (TestEffect&)> check;
    };

    // Out-of-range values are clamped or fall back, as traced in each case. OverSampling 4 is
    // index 0, which has no first stage to be linear. ModDirection is held to 0 to 3 and
    // ModRateMode to 0 to 1, with a non-number as 0. "Yes" reads true and "no" false.
    const Case cases[] = {
        { "OverSampling", "6", [] (TestEffect& p) { EXPECT_EQ (p.oversamplingIndex, 2); EXPECT_TRUE (p.linearPhaseOversampling); } },
        { "OverSampling", "4", [] (TestEffect& p) { EXPECT_EQ (p.oversamplingIndex, 0); EXPECT_FALSE (p.linearPhaseOversampling); } },
        { "OverSampling", "8", [] (TestEffect& p) { EXPECT_EQ (p.oversamplingIndex, 0); EXPECT_TRUE (p.linearPhaseOversampling); } },
        { "OverSampling", "3", [] (TestEffect& p) { EXPECT_EQ (p.oversamplingIndex, 3); EXPECT_FALSE (p.linearPhaseOversampling); } },
        { "ModDirection", "7", [] (TestEffect& p) { EXPECT_EQ (p.modDirection.load(), 3); } },
        { "ModDirection", "-2", [] (TestEffect& p) { EXPECT_EQ (p.modDirection.load(), 0); } },
        { "ModRateMode", "5", [] (TestEffect& p) { EXPECT_EQ (p.modRateMode.load(), 1); } },
        { "ModRateMode", "-3", [] (TestEffect& p) { EXPECT_EQ (p.modRateMode.load(), 0); } },
        { "ModRateMode", "x", [] (TestEffect& p) { EXPECT_EQ (p.modRateMode.load(), 0); } },
        { "ModPositionSync", "no", [] (TestEffect& p) { EXPECT_FALSE (p.modPositionSync.load()); } },
        { "ModPositionSync", "Yes", [] (TestEffect& p) { EXPECT_TRUE (p.modPositionSync.load()); } },
        { "FactoryContent", "0", [] (TestEffect& p) { EXPECT_FALSE (p.factoryContent.load()); } },
        { "InterfaceSize", "0.75", [] (TestEffect& p) { EXPECT_FLOAT_EQ (p.interfaceSize, 0.75f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.value);
        TestEffect p;
        // Position sync starts opposite to the expected result, so the ModPositionSync cases pass
        // only if the attribute was applied.
        p.modPositionSync = ! juce::String (c.value).startsWithIgnoreCase ("y");
        auto xml = p.getStateAsXml();
        extrasOf (*xml)->setAttribute (c.attribute, c.value);
        p.replaceStateWithXml (*xml, false);
        c.check (p);
        EXPECT_EQ (xml->getChildByName ("Extras"), nullptr); // removed in the course
    }
}

TEST_F (State, IdentityDecidesWhetherADocumentIsApplied)
{
    struct Case { const char* tag; const char* pluginId; bool applied; };
    // The Extras tag matches case-insensitively ("EXTRAS" is applied) but the plugin id is
    // case-sensitive. An empty id or a differently named element rejects the whole document.
    const Case cases[] = { { "Extras", "Vexlune Keldrin", true }, { "EXTRAS", "Vexlune Keldrin", true },
                           { "Extras", "vexlune keldrin", false }, { "Extras", "", false }, { "Other", "Vexlune Keldrin", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tag) + "/" + c.pluginId);
        TestEffect source;
        setRawParameter (source, "size", 91.0f);
        auto xml = source.getStateAsXml();
        auto* extras = extrasOf (*xml);
        extras->setTagName (c.tag);
        extras->setAttribute ("PluginID", c.pluginId);

        TestEffect target;
        const auto before = wholeState (target);
        target.replaceStateWithXml (*xml, false);
        // A size of 91 marks whether the parameters were applied at all.
        EXPECT_EQ (target.valueTreeState.getRawParameterValue ("size")->load() == 91.0f, c.applied);
        if (! c.applied)
        {
            // A rejected document must leave every part of wholeState as it was and raise no
            // update flag.
            EXPECT_EQ (wholeState (target), before);
            EXPECT_FALSE (target.controlsNeedUpdate.load());
        }
    }
}

TEST_F (State, UnreadableChunksChangeNothing)
{
    TestEffect p;
    configure (p);
    const auto valid = chunkOf (p);
    const auto before = wholeState (p);
    // Cleared after configure, so any later raise of the flag can only come from one of the chunks
    // below.
    p.controlsNeedUpdate = false;

    auto withBytes = [&] (std::function<void (juce::MemoryBlock&)> edit)
    {
        // Each case edits its own copy of the valid chunk, so the cases do not affect each other.
        auto copy = valid;
        edit (copy);
        return copy;
    };

    // In order, the cases are: header only, bad magic, zero length, text not starting as XML, cut
    // to 20 bytes, a cut-off UTF-8 sequence, a 0xff byte inside the text, and an empty block.
    const juce::MemoryBlock cases[] = {
        withBytes ([] (juce::MemoryBlock& b) { b.setSize (8); }),
        withBytes ([] (juce::MemoryBlock& b) { b[0] = 'X'; }),
        withBytes ([] (juce::MemoryBlock& b) { b[4] = 0; b[5] = 0; b[6] = 0; b[7] = 0; }),
        withBytes ([] (juce::MemoryBlock& b) { b[8] = '#'; b[9] = '#'; b[10] = '<'; }),
        withBytes ([] (juce::MemoryBlock& b) { b.setSize (20); }),
        // A multi-byte UTF-8 sequence cut off at the end of the text.
        withBytes ([] (juce::MemoryBlock& b) { b[b.getSize() - 2] = (char) 0xe2; }),
        withBytes ([] (juce::MemoryBlock& b) { b[40] = (char) 0xff; }),
        juce::MemoryBlock(),
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        p.setStateInformation (cases[i].getData(), (int) cases[i].getSize());
        EXPECT_EQ (wholeState (p), before) << i;
        EXPECT_FALSE (p.controlsNeedUpdate.load()) << i;
    }
    // A null pointer with a nonzero size must be ignored as well.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (wholeState (p), before);
}

TEST_F (State, PresetLoadsKeepHostSettingsAndPointAtThePresetFile)
{
    TestEffect author;
    configure (author);
    setRawParameter (author, "decay", 21.0f);
    auto presetXml = author.getStateAsXml();
    // The LastPreset stored inside the file is not used; lastPresetPath becomes the loaded file
    // itself.
    extrasOf (*presetXml)->setAttribute ("LastPreset", "/elsewhere/Other.twvp");
    const auto file = vktest::scratchFactoryRoot().getChildFile ("Pads").getChildFile ("Wide.twvp");
    vktest::writeFile (file, presetXml->toString());

    TestEffect p;
    // These settings are set before the load to differ from the author's. The preset brings
    // parameters and path, but these three stay as the host had them.
    p.oversamplingIndex = 1;
    p.modPositionSync = true;
    p.interfaceSize = 1.25f;
    p.loadPreset (file);

    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("decay")->load(), 21.0f);
    EXPECT_EQ (p.lastPresetPath, file);
    EXPECT_EQ (p.oversamplingIndex, 1);
    EXPECT_TRUE (p.modPositionSync.load());
    EXPECT_FLOAT_EQ (p.interfaceSize, 1.25f);
    EXPECT_TRUE (p.modData.isEquivalentTo (author.modData));
    EXPECT_TRUE (p.controlsNeedUpdate.load());
    EXPECT_TRUE (p.presetInfoNeedsUpdate.load());
}

TEST_F (State, PresetWithoutModDataKeepsThePathAndRebuildsItForTheNewDirection)
{
    TestEffect p;
    setPath (p, { { 0.1f, 0.1f }, { 0.9f, 0.9f }, { 0.1f, 0.9f } });
    const auto path = p.modData.createCopy();

    TestEffect author;
    auto xml = author.getStateAsXml();
    // With ModData removed, the preset carries only parameters and a direction of 3.
    xml->removeChildElement (xml->getChildByName ("ModData"), true);
    extrasOf (*xml)->setAttribute ("ModDirection", 3);
    const auto file = vktest::scratchFactoryRoot().getChildFile ("NoPath.twvp");
    vktest::writeFile (file, xml->toString());

    // Cleared so the check below shows that the load itself handed over a rebuilt path.
    p.modPathChanged = false;
    p.loadPreset (file);
    // The stored path is kept point for point; only its staging, rebuilt for direction 3, grows
    // from 3 points to 4.
    EXPECT_TRUE (p.modData.isEquivalentTo (path));
    EXPECT_TRUE (p.modPathChanged.load());
    EXPECT_EQ (p.getStagingPointCount(), 4); // closed for the loop direction
}

TEST_F (State, ForeignOrBrokenPresetFiles)
{
    TestEffect p;
    setRawParameter (p, "size", 33.0f);
    const auto root = vktest::scratchFactoryRoot();

    // Parses, but is not ours: only the preset bar's file changes.
    const auto foreign = root.getChildFile ("Foreign.twvp");
    vktest::writeFile (foreign, "<?xml version=\"1.0\"?><Parameters><PARAM id=\"size\" value=\"90\"/>"
                                "<Extras PluginID=\"Another\"/></Parameters>");
    p.loadPreset (foreign);
    EXPECT_EQ (p.lastPresetPath, foreign);
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("size")->load(), 33.0f);
    // controlsNeedUpdate staying false shows that the foreign document's parameters were not
    // applied.
    EXPECT_FALSE (p.controlsNeedUpdate.load());

    // Unparsable, not UTF-8, missing, or a folder: nothing changes.
    const auto broken = root.getChildFile ("Broken.twvp");
    vktest::writeFile (broken, "not xml at all <<<");
    const auto badText = root.getChildFile ("BadText.twvp");
    // The two 0xff bytes make the text invalid UTF-8 and also leave the document unterminated.
    const char invalid[] = "<?xml version=\"1.0\"?><Parameters><PARAM id=\"size\" value=\"9\xff\xff";
    badText.replaceWithData (invalid, sizeof (invalid) - 1);
    for (const auto& file : { broken, badText, root.getChildFile ("Missing.twvp"), root })
    {
        p.loadPreset (file);
        // Each failure must leave lastPresetPath at the foreign file set above, including when the
        // path is a folder.
        EXPECT_EQ (p.lastPresetPath, foreign) << file.getFullPathName();
    }
}

// A preset a user annotated by hand, with the declaration an editor writes and comments around
// and inside the document, loads like the plain one.
TEST_F (State, PresetWithCommentsLoads)
{
    TestEffect author;
    setRawParameter (author, "decay", 64.0f);
    setRawParameter (author, "8ve", 0.0f);
    auto text = author.getStateAsXml()->toString (juce::XmlElement::TextFormat().withoutHeader());
    // Adds a full declaration, comments before, inside and after the root, and a commented-out
    // PARAM with another decay value that must not be read.
    text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<!-- Long decay, octave down. Tweaked by hand -- keep the mix low! -->\n"
         + text.replaceFirstOccurrenceOf ("<PARAM", "<!-- <PARAM id=\"decay\" value=\"1\"/> was too short -->\n<PARAM")
         + "\n<!-- end -->\n";
    const auto file = vktest::scratchFactoryRoot().getChildFile ("Annotated.twvp");
    vktest::writeFile (file, text);

    TestEffect p;
    p.loadPreset (file);
    EXPECT_EQ (p.lastPresetPath, file);
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("decay")->load(), 64.0f);
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("8ve")->load(), 0.0f);
    EXPECT_TRUE (p.presetInfoNeedsUpdate.load());
}

// A parameter value that reads as NaN or infinity (a damaged session or preset) comes back as
// the parameter's default; a huge finite one is held to the parameter's range.
TEST_F (State, NonFiniteParameterValuesReadAsDefaults)
{
    for (const auto* value : { "nan", "inf", "-inf" })
    {
        SCOPED_TRACE (value);
        TestEffect source;
        for (auto* param : source.getParameters())
            param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.1f : 0.9f); // away from the defaults
        auto xml = source.getStateAsXml();
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            param->setAttribute ("value", value);

        TestEffect p;
        p.replaceStateWithXml (*xml, false);
        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            SCOPED_TRACE (ranged->getParameterID());
            EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue());
            EXPECT_TRUE (std::isfinite (p.valueTreeState.getRawParameterValue (ranged->getParameterID())->load()));
        }
    }

    TestEffect source;
    auto xml = source.getStateAsXml();
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        param->setAttribute ("value", param->getStringAttribute ("id") == "mix" ? "1e30" : "-1e30");
    TestEffect p;
    p.replaceStateWithXml (*xml, false);
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("mix")->load(), 100.0f);
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("mainOut")->load(), -96.0f);
}

TEST_F (State, NonFiniteOrHugePathDataStaysBounded)
{
    TestEffect p;
    // Prepared first so the block runner can process after the restore.
    p.prepareToPlay (48000.0, 64);
    auto xml = p.getStateAsXml();
    auto* mod = xml->getChildByName ("ModData");
    // A size of 2147483647 with NaN and infinity in the first point; the staging count is still
    // held to 16.
    mod->setAttribute ("size", "2147483647");
    mod->setAttribute ("X0", "nan");
    mod->setAttribute ("Y0", "inf");
    mod->setAttribute ("X1", "0.5");
    p.replaceStateWithXml (*xml, false);
    EXPECT_EQ (p.getStagingPointCount(), 16);

    BlockRunner runner { p, 64 };
    // After processing, the pad position and output must be finite, so the damaged point never
    // reaches the audio.
    runner.run (4, 0.1f);
    EXPECT_TRUE (std::isfinite (p.currentPadX.load()));
    EXPECT_TRUE (std::isfinite (p.currentPadY.load()));
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (std::isfinite (runner.buffer.getSample (0, i)));
}
