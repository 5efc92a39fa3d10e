#pragma once

#include "framework/processor/IntegerDelayLine.h"
#include "framework/processor/LoudnessMeter.h"
#include "framework/processor/ModPathPlayer.h"
#include "framework/processor/ParameterListener.h"
#include "framework/processor/Parameters.h"
#include "framework/processor/StateSerializer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// A lock the audio thread only ever tries: a failed try makes the block silent instead of
// waiting. The message thread takes it, spinning, while it rebuilds what the audio thread uses.
struct AudioSpinLock
{
    bool tryLock() noexcept { return ! flag.test_and_set (std::memory_order_acquire); }
    void unlock() noexcept { flag.clear (std::memory_order_release); }

    // Spins with growing back-off: a few immediate tries, then pauses, then batches that yield.
    void lockWaiting() noexcept;

    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};

// The effect-independent processor: parameters, buses, state and presets, gains, master switch,
// dry/wet mix, bypass, oversampling, the modulation-path player and the meters. An effect derives
// from it and implements the hooks.
class OrvanEffectProcessor : public juce::AudioProcessor
{
public:
    OrvanEffectProcessor();
    ~OrvanEffectProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // VST3 validators reject a program without a name, so the one program is called "Default".
    const juce::String getProgramName (int index) override { return index == 0 ? juce::String ("Default") : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Effect hooks, all called with audioLock held.
    virtual void prepareProcessors (juce::dsp::ProcessSpec& spec) = 0;
    virtual void updateProcessors() = 0;
    virtual void resetProcessors() = 0;
    virtual void processAudioBlock (juce::dsp::AudioBlock<float>& block) = 0;

    //==============================================================================
    void replaceStateWithXml (juce::XmlElement& xml, bool isPresetLoad);
    std::unique_ptr<juce::XmlElement> getStateAsXml();
    void loadPreset (juce::File file);
    void updateOversampler();
    void generateModPath (bool closeLoop);

    int getOversamplerLatency() const noexcept { return oversamplerLatency; }
    double getHostSampleRate() const noexcept { return hostSampleRate; }
    int getHostBlockSize() const noexcept { return hostBlockSize; }

    //==============================================================================
    // Hand-off flags and published values (see the member notes in the source).
    std::atomic<bool> controlsNeedUpdate { false };
    std::atomic<bool> presetInfoNeedsUpdate { false };
    juce::ValueTree modData { "ModData" };
    std::atomic<bool> modPathChanged { false };
    std::atomic<bool> modSettingsChanged { false };
    std::atomic<float> currentPadX { 0.0f }, currentPadY { 0.0f };
    std::atomic<float> inputPeakLeft { 0.0f }, inputPeakRight { 0.0f };
    std::atomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f };
    std::atomic<bool> loudnessResetRequested { false };
    std::atomic<float> loudnessDifference { 0.0f };

    // Written with audioLock held (updateOversampler); read by the effect.
    float oversampledSampleRate = 48000.0f;
    int oversamplingFactor = 1;

    // Audio thread only.
    float secondsPerBeat = 0.5f;
    bool modulationOn = true;
    juce::AudioBuffer<float> modulationBuffer;
    float staticPadX = 0.5f, staticPadY = 0.5f;

    juce::AudioProcessorValueTreeState valueTreeState;

    // Message thread; each writer calls updateOversampler afterwards.
    int oversamplingIndex = 0;
    bool linearPhaseOversampling = false;

    juce::File lastPresetPath;
    std::atomic<bool> factoryContent { true };
    std::atomic<bool> modPositionSync { true };
    std::atomic<int> modDirection { 0 };   // a PathDirection's number
    std::atomic<int> modRateMode { 0 };    // a PathRateMode's number; any but 0 plays link by link

    std::unique_ptr<juce::PropertiesFile> settingsFile;
    float interfaceSize = 1.0f;

    ParameterListener frameworkListener, effectListener;

    //==============================================================================
    // Read-only views for tests and the editor.
    juce::dsp::ProcessSpec getOversampledSpec() const noexcept { return oversampledSpec; }
    const LoudnessMeter& getInputLoudnessMeter() const noexcept { return inputLoudnessMeter; }
    const LoudnessMeter& getOutputLoudnessMeter() const noexcept { return outputLoudnessMeter; }
    int getGainRampSamples() const noexcept { return gainRampSamples; }
    float getPadSmoothing() const noexcept { return pathPlayer.getPadSmoothing(); }
    float getModPhase() const noexcept { return pathPlayer.getModPhase(); }
    float getPhaseLength() const noexcept { return pathPlayer.getPhaseLength(); }
    float getPhaseIncrement() const noexcept { return pathPlayer.getPhaseIncrement(); }
    int getStagingPointCount() const noexcept { return pathPlayer.getStagingPointCount(); }
    juce::Point<float> getStagingPoint (int index) const noexcept { return pathPlayer.getStagingPoint (index); }
    float getMixProportion() const noexcept { return mixProportion; }
    bool isMasterOn() const noexcept { return masterOn; }
    float getBeatsPerCycle() const noexcept { return beatsPerCycle; }

    static constexpr int maxPathPoints = ModPathPlayer::maxPoints;
    static constexpr int maxDryLatency = 240;

protected:
    // The mixer's own delay line would run a library call per sample; the dry signal is
    // delayed by dryDelay (whole samples, the oversampler's latency) before it reaches it.
    juce::dsp::DryWetMixer<float> dryWetMixer { 0 };

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels);
    void copyInputToWorkingBuffer (const juce::AudioBuffer<float>& buffer, int numInputChannels, int numSamples);
    void readFrameworkParameters();
    void applyBypassDelay() noexcept;
    void takeOverModulationPath();
    void updateTransportAndPhase();

    std::atomic<float>* mainOnValue = nullptr;
    std::atomic<float>* mainInValue = nullptr;
    std::atomic<float>* mixValue = nullptr;
    std::atomic<float>* mainOutValue = nullptr;
    std::atomic<float>* modOnValue = nullptr;
    std::atomic<float>* modRateValue = nullptr;

    AudioSpinLock audioLock;
    juce::dsp::ProcessSpec oversampledSpec { 48000.0, 0, 2 };
    juce::AudioBuffer<float> workingBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 1.0f }, outputGain { 1.0f };
    LoudnessMeter inputLoudnessMeter, outputLoudnessMeter;
    double hostSampleRate = -1.0;
    int hostBlockSize = 0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    int oversamplerLatency = 0;
    std::atomic<bool> oversamplerUpdating { false };
    IntegerDelayLine bypassDelay { maxDryLatency };
    IntegerDelayLine dryDelay { maxDryLatency };
    juce::AudioBuffer<float> delayedDry;
    std::atomic<int> bypassDelayTarget { 0 };
    int bypassDelayApplied = -1;
    bool masterOn = true;
    float mixProportion = 1.0f;
    float hostBpm = 120.0f;
    bool hostPlaying = false;
    bool ppqChanged = false;
    double lastPpqPosition = 0.0;
    double gainRampSeconds = 0.1;
    int gainRampSamples = 0;

    // Staged by the message thread (generateModPath), taken over and played by the audio thread.
    // The player's own members (stagingPath and its points, audioPath and its points, modPhase,
    // phaseLength, phaseIncrement, padPosition, audioModDirection, audioModRateMode,
    // padSmoothing, syncThisBlock) are the path player's whole state.
    ModPathPlayer pathPlayer;
    // Message thread: the saved documents of sessions and presets.
    StateSerializer stateSerializer { valueTreeState };
    float beatsPerCycle = 4.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanEffectProcessor)
};
