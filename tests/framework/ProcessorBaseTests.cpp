/*
 * Tests the shared processor base through TestEffect. It covers the thirteen host parameters with
 * their ranges and types, the shared lookup tables and platform folders, and which listener flag
 * each parameter raises. It also covers accepted bus layouts, fixed host answers, the settings
 * file, and the first block run without a default preset. The rest checks loading that preset at
 * construction and what prepareToPlay and the oversampler set up. The fixture clears factory
 * presets before each test, so a default preset written by one test is never loaded by the next
 * test's constructor.
 */
#include "TestEffect.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// One parameter as a host should see it; minimum, maximum and default are plain values, and
// interval and skew are only checked for floats.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, interval, skew, defaultValue;
    const char* label;
    int numChoices; // 0: float, 2: bool, else choice count
};

// Host order, exactly as a host lists them.
const ParameterRow expectedParameters[] = {
    { "mainOn", "On/Off", 0, 1, 1, 1, 1, "", 2 },
    { "mainIn", "Input", -96, 12, 0.01f, 4, 0, "dB", 0 },
    { "mix", "Mix", 0, 100, 0.01f, 1, 50, "%", 0 },
    { "mainOut", "Output", -96, 12, 0.01f, 4, 0, "dB", 0 },
    { "modOn", "Mod On/Off", 0, 1, 1, 1, 1, "", 2 },
    { "modRate", "Mod Rate", 0, 10, 1, 1, 5, "", 11 },
    { "8ve", "Octave", 0, 2, 1, 1, 1, "", 3 },
    { "size", "Size", 0, 100, 0.01f, 1, 50, "%", 0 },
    { "decay", "Decay", 0, 100, 0.01f, 1, 50, "%", 0 },
    { "blend", "Blend", 0, 100, 0, 1, 0, "%", 0 },
    { "tone", "Tone", -100, 100, 0, 1, 0, "%", 0 },
    { "mod", "Mod", 0, 100, 0.01f, 1, 50, "%", 0 },
    { "dyn", "Dynamics", -100, 100, 0.01f, 1, 0, "%", 0 },
};

class ProcessorBase : public ::testing::Test
{
protected:
    void SetUp() override { vktest::clearFactoryPresets(); }
};
} // namespace

// Parameters are matched to table rows by index, so order is checked along with content.
TEST_F (ProcessorBase, ListsThirteenParametersInHostOrder)
{
    TestEffect p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 13);

    for (int i = 0; i < 13; ++i)
    {
        const auto& row = expectedParameters[i];
        SCOPED_TRACE (row.id);
        // A failed ASSERT ends the whole test, so the casts below never dereference null.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getLabel(), row.label);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        // The default is stored normalised; convertFrom0to1 maps it back to the plain value in the
        // table, and the state's raw value must already equal it.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue (row.id)->load(), row.defaultValue);

        // A numChoices of 0 checks a float's interval and skew, 2 a bool's type, and any other
        // count a choice's number of options.
        if (row.numChoices == 0)
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[i]), nullptr);
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
        }
        else if (row.numChoices == 2)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[i]), nullptr);
        }
        else
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (params[i]);
            ASSERT_NE (choice, nullptr);
            EXPECT_EQ (choice->choices.size(), row.numChoices);
        }
    }

    auto* octave = dynamic_cast<juce::AudioParameterChoice*> (p.valueTreeState.getParameter ("8ve"));
    EXPECT_EQ (octave->choices, juce::StringArray ({ "down", "down & up", "up" }));
    auto* rate = dynamic_cast<juce::AudioParameterChoice*> (p.valueTreeState.getParameter ("modRate"));
    EXPECT_EQ (rate->choices, FrameworkParameters::modRateNames);
    // modRate defaults to index 5, named "4 beats", which matches modRateLookup[5] of 4 in the
    // next test.
    EXPECT_EQ (rate->getCurrentChoiceName(), "4 beats");

    // Skew 4 puts unity gain at (96/108)^4 of the travel.
    auto* input = p.valueTreeState.getParameter ("mainIn");
    // 0 dB lies 96 dB into the 108 dB span; the next check pins (96/108)^4 at 0.6243 so the
    // expected position is visible as a number.
    EXPECT_NEAR (input->convertTo0to1 (0.0f), std::pow (96.0f / 108.0f, 4.0f), 1.0e-4f);
    EXPECT_NEAR (std::pow (96.0f / 108.0f, 4.0f), 0.6243f, 1.0e-4f);
}

TEST_F (ProcessorBase, SharedTables)
{
    // Beats per modulation cycle, index-aligned with modRateNames, from a quarter beat up to 32.
    const float beats[] = { 0.25f, 0.5f, 1, 2, 3, 4, 8, 12, 16, 24, 32 };
    ASSERT_EQ (FrameworkParameters::modRateNames.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ (FrameworkParameters::modRateLookup[(size_t) i], beats[i]) << i;

    // The seven effect ids come after the six framework ids in host order; the x and y ids name
    // two of them.
    EXPECT_EQ (Parameters::parameterIds, juce::StringArray ({ "8ve", "size", "decay", "blend", "tone", "mod", "dyn" }));
    EXPECT_EQ (Parameters::xParameterID, "blend");
    EXPECT_EQ (Parameters::yParameterID, "tone");
    EXPECT_EQ (product::productName, "Vexlune Keldrin");
    EXPECT_EQ (product::fileName, "VexluneKeldrin");
    EXPECT_EQ (Parameters::defaultPreset.getFullPathName(),
               "/usr/share/Tarnwick/Vexlune Keldrin/Presets/Static/Classic Keldrin.twvp");
}

// foldersFor depends only on its arguments, so every platform's row is checked on any build; only
// thisPlatform() is limited to Linux. Windows puts documentation under the global applications
// directory, the others under the user's documents.
TEST (ProductFolderTable, EachPlatformHasItsOwnFactoryRootAndDocumentationFolder)
{
    using ProductFolders::Platform;
    struct Row
    {
        Platform platform;
        const char* factoryRoot;
        juce::File::SpecialLocationType documentationParent;
    };
    const Row rows[] = {
        { Platform::windows, "C:\\ProgramData\\Tarnwick\\Vexlune Keldrin\\Presets", juce::File::globalApplicationsDirectory },
        { Platform::macOS, "/Library/Application Support/Tarnwick/Vexlune Keldrin/Presets", juce::File::userDocumentsDirectory },
        { Platform::gnuLinux, "/usr/share/Tarnwick/Vexlune Keldrin/Presets", juce::File::userDocumentsDirectory },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.factoryRoot);
        const auto folders = ProductFolders::foldersFor (row.platform, "Vexlune Keldrin");
        EXPECT_EQ (folders.factoryPresetRoot, row.factoryRoot);
        EXPECT_EQ (folders.documentationParent, row.documentationParent);
    }

    // another product of the company gets its own folder on every platform
    EXPECT_EQ (ProductFolders::foldersFor (Platform::windows, "Other").factoryPresetRoot,
               "C:\\ProgramData\\Tarnwick\\Other\\Presets");

   #if JUCE_LINUX
    EXPECT_EQ (ProductFolders::thisPlatform(), Platform::gnuLinux);
   #endif
}

TEST (ProductFolderTable, UserPresetsStayUnderTheDocumentsFolderWhereverTheDocumentationIs)
{
    // Tests run with every folder redirected under one scratch root.
    EXPECT_EQ (ProductFolders::userPresetRoot().getFileName(), "Presets");
    // User presets live in a Presets folder inside the documentation folder, which sits in the
    // company folder; the default preset is resolved under the factory root.
    EXPECT_EQ (ProductFolders::userPresetRoot().getParentDirectory(), ProductFolders::documentationFolder());
    EXPECT_EQ (ProductFolders::documentationFolder().getFileName(), "Vexlune Keldrin");
    EXPECT_EQ (ProductFolders::documentationFolder().getParentDirectory().getFileName(), "Tarnwick");
    EXPECT_EQ (ProductFolders::defaultPresetFile(),
               ProductFolders::factoryPresetRoot().getChildFile ("Static/Classic Keldrin.twvp"));
}

TEST_F (ProcessorBase, EachParameterRaisesExactlyOneListenerFlag)
{
    TestEffect p;
    const juce::StringArray frameworkIds { "mainOn", "mainIn", "mix", "mainOut", "modOn", "modRate" };

    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->getParameterID();
        SCOPED_TRACE (id);
        // Both flags are cleared first, so any flag set afterwards came from this one parameter.
        p.frameworkListener.changed = false;
        p.effectListener.changed = false;

        // Moving to the far end of the range (0 if above half, else 1) guarantees the value
        // changes, so a notification is sent.
        param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);

        // The six framework ids must raise only frameworkListener, and the seven effect ids only
        // effectListener.
        const bool isFramework = frameworkIds.contains (id);
        EXPECT_EQ (p.frameworkListener.changed.load(), isFramework);
        EXPECT_EQ (p.effectListener.changed.load(), ! isFramework);
    }
}

TEST_F (ProcessorBase, AcceptsOnlyLayoutsWhoseOutputIsMonoOrStereoAndNoNarrowerThanInput)
{
    TestEffect p;
    using Set = juce::AudioChannelSet;

    // A disabled input is accepted with a mono or stereo output; stereo to mono, any 5.1 output
    // and a disabled output are rejected.
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::disabled(), Set::mono(), true },
        { Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::stereo(), Set::create5point1(), false },
        { Set::mono(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // A layout with no input bus is accepted; an empty layout, with no output bus, is rejected.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());
    EXPECT_TRUE (p.isBusesLayoutSupported (noInputBus));
    juce::AudioProcessor::BusesLayout nothing;
    EXPECT_FALSE (p.isBusesLayoutSupported (nothing));
}

TEST_F (ProcessorBase, NameProgramsAndFixedAnswers)
{
    TestEffect p;
    EXPECT_EQ (p.getName(), "Vexlune Keldrin");
    // There is a single program: other indices have empty names, and setCurrentProgram(2) leaves
    // the current program at 0.
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (3), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    p.setCurrentProgram (2);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorBase, SettingsFileUsesProductFolderAndDefaultsTipsShown)
{
    // Settings are per user, stored as XML, written three seconds after a change, with
    // case-insensitive keys.
    const auto options = ProductFolders::settingsOptions();
    EXPECT_EQ (options.applicationName, "Vexlune Keldrin");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.folderName, "Tarnwick/VexluneKeldrin");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_TRUE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);

    const auto file = ProductFolders::settingsFile();
    // Deleting the file first means its later existence proves this run wrote it.
    file.deleteFile();

    {
        // The instance lives in its own scope so its destructor runs before the check below; the
        // 3000 ms delay leaves nothing written while it is alive.
        TestEffect p;
        EXPECT_FALSE (p.settingsFile->getBoolValue ("tipsHidden"));
        EXPECT_FALSE (file.exists()); // opening alone creates nothing
        p.settingsFile->setValue ("TipsHidden", true); // keys ignore case
        EXPECT_TRUE (p.settingsFile->getBoolValue ("tipsHidden"));
    }

    // Destruction writes the pending change.
    ASSERT_TRUE (file.existsAsFile());
    // A new instance reading true confirms that what destruction wrote is read back at
    // construction.
    TestEffect reopened;
    EXPECT_TRUE (reopened.settingsFile->getBoolValue ("tipsHidden"));
    file.deleteFile();
}

// Without the default preset the first block still runs on the parameters' defaults, which the
// host shows, not on starting values of the processor's own.
TEST_F (ProcessorBase, FirstBlockReadsTheParametersWithoutDefaultPreset)
{
    TestEffect p;
    p.wetGain = 0.0f; // the effect silences: what comes out is the dry share
    // Preparing without a default preset leaves both listener flags set, so the first processBlock
    // must apply the parameters.
    p.prepareToPlay (48000.0, 64);

    EXPECT_FALSE (p.lastPresetPath.exists());
    EXPECT_TRUE (p.frameworkListener.changed.load());
    EXPECT_TRUE (p.effectListener.changed.load());

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);
        p.processBlock (buffer, midi);
    }

    // A single update over four blocks shows the flags are consumed by the first block, and later
    // blocks do not update again.
    EXPECT_EQ (p.updateCalls, 1);
    EXPECT_FALSE (p.frameworkListener.changed.load());
    EXPECT_FALSE (p.effectListener.changed.load());
    EXPECT_TRUE (p.isMasterOn());
    EXPECT_FLOAT_EQ (p.getMixProportion(), 0.5f); // "mix" defaults to 50
    // Beats per cycle come from the raw modRate value used as an index into modRateLookup.
    EXPECT_FLOAT_EQ (p.getBeatsPerCycle(), FrameworkParameters::modRateLookup[(size_t) p.valueTreeState.getRawParameterValue ("modRate")->load()]);
    // With wetGain at 0, the dry half of the 50 % mix still reaches the output, so its magnitude
    // is nonzero.
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.0f); // half dry
}

TEST_F (ProcessorBase, DefaultPresetIsLoadedAtConstruction)
{
    {
        TestEffect source;
        // This scoped instance saves mix 25 and size 80 at the default preset path before p is
        // constructed.
        setRawParameter (source, "mix", 25.0f);
        setRawParameter (source, "size", 80.0f);
        auto xml = source.getStateAsXml();
        vktest::writeFile (ProductFolders::defaultPresetFile(), xml->toString());
    }

    TestEffect p;
    // Construction loads that file: the path is recorded, both values arrive, and all three change
    // flags are raised for the first block.
    EXPECT_EQ (p.lastPresetPath, ProductFolders::defaultPresetFile());
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("mix")->load(), 25.0f);
    EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue ("size")->load(), 80.0f);
    EXPECT_TRUE (p.frameworkListener.changed.load());
    EXPECT_TRUE (p.effectListener.changed.load());
    EXPECT_TRUE (p.modPathChanged.load());
    EXPECT_EQ (p.prepareCalls, 0); // nothing is prepared before the host asks
    // Removing the preset keeps it from being loaded by later constructors.
    vktest::clearFactoryPresets();
}

TEST_F (ProcessorBase, PreparationSetsRampsSmoothingAndOversampledSpec)
{
    struct Case { double rate; int block; int rampSamples; };
    // The ramp is a tenth of a second whatever the block size: 9600 samples at 96 kHz, 4410 at
    // 44.1 kHz, and 4800 at 48 kHz even with 1-sample blocks.
    const Case cases[] = { { 96000.0, 512, 9600 }, { 44100.0, 256, 4410 }, { 48000.0, 1, 4800 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        TestEffect p;
        p.prepareToPlay (c.rate, c.block);

        EXPECT_EQ (p.getGainRampSamples(), c.rampSamples);
        // d/(1+d) with d = tan(π·500/rate) has the form of a one-pole coefficient for a 500 Hz
        // corner; at 48 kHz, d ≈ 0.0327 gives about 0.0317.
        const auto d = std::tan (500.0 * juce::MathConstants<double>::pi / c.rate);
        EXPECT_FLOAT_EQ (p.getPadSmoothing(), (float) (d / (1.0 + d)));
        EXPECT_EQ (p.prepareCalls, 1);
        EXPECT_DOUBLE_EQ (p.lastSpec.sampleRate, c.rate);
        EXPECT_EQ ((int) p.lastSpec.maximumBlockSize, c.block);
        EXPECT_EQ ((int) p.lastSpec.numChannels, 2);
        EXPECT_EQ (p.modulationBuffer.getNumSamples(), c.block);
        EXPECT_EQ (p.modulationBuffer.getNumChannels(), 2);
        EXPECT_EQ (p.getLatencySamples(), 0);
        // Without oversampling, the oversampled rate equals the host rate and the effect gets the
        // host block size.
        EXPECT_FLOAT_EQ (p.oversampledSampleRate, (float) c.rate);
        EXPECT_FLOAT_EQ (p.getModPhase(), 0.0f);
        // Both meters are prepared from the rate, with a window of 2 s of samples and a cleared
        // reading.
        EXPECT_EQ (p.getInputLoudnessMeter().windowSamples, juce::roundToInt (2.0 * c.rate));
        EXPECT_EQ (p.getOutputLoudnessMeter().loudness, 0.0f);
    }
}

TEST_F (ProcessorBase, OversamplerUpdateBeforePreparationOnlyStoresTheChoice)
{
    TestEffect p;
    // Before preparation, updateOversampler only records the choice: the factor stays 1 and the
    // effect is not prepared.
    p.oversamplingIndex = 2;
    p.updateOversampler();
    EXPECT_EQ (p.prepareCalls, 0);
    EXPECT_EQ (p.oversamplingFactor, 1);

    p.prepareToPlay (48000.0, 128);
    // prepareToPlay applies the stored index 2 as factor 4, so the effect's spec gets 128·4 = 512
    // samples at 48000·4 = 192000 Hz.
    EXPECT_EQ (p.oversamplingFactor, 4);
    EXPECT_EQ ((int) p.lastSpec.maximumBlockSize, 512);
    EXPECT_DOUBLE_EQ (p.lastSpec.sampleRate, 192000.0);
}
