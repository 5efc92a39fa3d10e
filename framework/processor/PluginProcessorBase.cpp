/*
 * Runs the effect's audio path around an oversampler. processBlock takes a spin lock that
 * updateOversampler also holds while it rebuilds the oversampler. It rereads parameters only when
 * a listener flag was raised, takes over a staged modulation path, then splits the block into
 * chunks no longer than the prepared size. Each chunk is copied into a stereo working buffer with
 * non-finite samples zeroed, gain-staged and metered, processed at the oversampled rate, and mixed
 * with a latency-matched dry copy. State loads end by raising every flag, so the next block
 * rereads everything.
 */
#include "framework/processor/PluginProcessorBase.h"
#include "framework/processor/AvxClones.h"

#include "framework/processor/ProductFolders.h"

#include <cmath>
#include <cstring>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace
{
// Anything at or below -100 dB is silence. For example, -96 dB gives 10^(-4.8), about 1.6e-5, and
// -100 gives exactly 0.
float decibelsToGain (float dB) { return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f; }

// A host that hands us NaN or infinity would otherwise latch every recursive filter of the
// chain; such samples become silence before anything else sees them.
void copyReplacingNonFinite (float* dest, const float* source, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, source + i, sizeof (bits));
        // IEEE-754 single precision marks both infinity and NaN with all exponent bits set, so one
        // mask test on the raw bits catches both.
        dest[i] = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : source[i];
    }
}

void applySmoothedGain (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& gain,
                        float* left, float* right, int numSamples) noexcept
{
    // While ramping, each sample takes its own step. Once settled, one vector multiply by the
    // constant target covers the whole block.
    if (gain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = gain.getNextValue();
            left[i] *= g;
            right[i] *= g;
        }
        return;
    }

    const auto g = gain.getTargetValue();
    juce::FloatVectorOperations::multiply (left, g, numSamples);
    juce::FloatVectorOperations::multiply (right, g, numSamples);
}

inline void cpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile ("yield");
#endif
}

// The peak magnitude is the larger absolute bound: a range of -0.8..0.5 gives 0.8.
float peakOf (const float* data, int numSamples) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
    return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
}
} // namespace

//==============================================================================
void AudioSpinLock::lockWaiting() noexcept
{
    // Waits in escalating stages and never gives up: 5 bare tries, 10 tries with one pause each,
    // then rounds of 3000 tries with 10 pauses apiece, yielding the thread between rounds.
    for (int i = 0; i < 5; ++i)
        if (tryLock())
            return;

    for (int i = 0; i < 10; ++i)
    {
        if (tryLock())
            return;
        cpuPause();
    }

    for (;;)
    {
        for (int i = 0; i < 3000; ++i)
        {
            if (tryLock())
                return;

            for (int p = 0; p < 10; ++p)
                cpuPause();
        }

        std::this_thread::yield();
    }
}

//==============================================================================
OrvanEffectProcessor::OrvanEffectProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "Parameters", Parameters::createParameterLayout())
{
    // Gives oversampler an object before the first prepareToPlay. updateOversampler replaces it
    // with the two-channel one actually used.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (1);

    // Raw parameter atomics, read by readFrameworkParameters on the audio thread without a lock.
    mainOnValue = valueTreeState.getRawParameterValue ("mainOn");
    mainInValue = valueTreeState.getRawParameterValue ("mainIn");
    mixValue = valueTreeState.getRawParameterValue ("mix");
    mainOutValue = valueTreeState.getRawParameterValue ("mainOut");
    modOnValue = valueTreeState.getRawParameterValue ("modOn");
    modRateValue = valueTreeState.getRawParameterValue ("modRate");

    const auto settingsOptions = ProductFolders::settingsOptions();
    settingsFile = std::make_unique<juce::PropertiesFile> (ProductFolders::settingsFile(), settingsOptions);
    interfaceSize = 1.0f;

    // Two separate listeners let a block reread only the group of parameters that moved.
    for (const auto& id : FrameworkParameters::parameterIds)
        valueTreeState.addParameterListener (id, &frameworkListener);

    for (const auto& id : Parameters::parameterIds)
        valueTreeState.addParameterListener (id, &effectListener);

    loadPreset (ProductFolders::defaultPresetFile());

    // The default preset raises both flags when it loads. Without it nothing else would make
    // the first block read the parameters: the chain would run on its built-in starting values
    // (fully wet, say, while the host shows a "mix" of 50) until a parameter moved, and sound
    // different once the host restored the very same settings.
    frameworkListener.changed.store (true);
    effectListener.changed.store (true);
}

OrvanEffectProcessor::~OrvanEffectProcessor()
{
    for (const auto& id : FrameworkParameters::parameterIds)
        valueTreeState.removeParameterListener (id, &frameworkListener);

    for (const auto& id : Parameters::parameterIds)
        valueTreeState.removeParameterListener (id, &effectListener);
}

const juce::String OrvanEffectProcessor::getName() const { return product::productName; }

bool OrvanEffectProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo output is accepted, and the input may not have more channels than the
    // output. Stereo in with mono out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return output.size() >= layouts.getMainInputChannelSet().size();
}

//==============================================================================
void OrvanEffectProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Every time and frequency in the chain is counted in samples of this rate, and its fixed
    // filters need room below Nyquist: below 8 kHz (or with no rate at all) the processor stays
    // unprepared, its blocks silent, until the host prepares it properly, rather than dividing
    // by zero into endless loops or filtering past Nyquist into NaN.
    constexpr double lowestSampleRate = 8000.0;
    // The negated test also rejects NaN, because every comparison with NaN is false.
    if (! (sampleRate >= lowestSampleRate && std::isfinite (sampleRate)))
    {
        // A rate of -1 makes updateOversampler return at once, and a block size of 0 makes
        // processBlock output silence.
        hostSampleRate = -1.0;
        hostBlockSize = 0;
        return;
    }

    hostSampleRate = sampleRate;
    hostBlockSize = maximumExpectedSamplesPerBlock;
    // A provisional spec at the host rate. updateOversampler overwrites it with the oversampled
    // rate and size.
    oversampledSpec = { sampleRate, (juce::uint32) maximumExpectedSamplesPerBlock, 2 };

    if (workingBuffer.getNumChannels() != 2 || workingBuffer.getNumSamples() != maximumExpectedSamplesPerBlock)
        workingBuffer.setSize (2, maximumExpectedSamplesPerBlock);

    if (modulationBuffer.getNumChannels() != 2 || modulationBuffer.getNumSamples() != maximumExpectedSamplesPerBlock)
        modulationBuffer.setSize (2, maximumExpectedSamplesPerBlock);

    bypassDelay.reset();
    // -1 is never a real delay, so the next applyBypassDelay always sets the line.
    bypassDelayApplied = -1;
    dryWetMixer.prepare (oversampledSpec);
    dryDelay.reset();
    if (delayedDry.getNumSamples() != maximumExpectedSamplesPerBlock)
        delayedDry.setSize (2, maximumExpectedSamplesPerBlock);

    gainRampSamples = (int) std::floor (gainRampSeconds * sampleRate);
    inputGain.reset (gainRampSamples);
    outputGain.reset (gainRampSamples);
    // Jumps straight to the target, so a re-prepare never ramps from a value left over from an
    // earlier run.
    inputGain.setCurrentAndTargetValue (inputGain.getTargetValue());
    outputGain.setCurrentAndTargetValue (outputGain.getTargetValue());

    inputLoudnessMeter.prepare (oversampledSpec);
    outputLoudnessMeter.prepare (oversampledSpec);

    pathPlayer.prepare (sampleRate);

    updateOversampler();
}

void OrvanEffectProcessor::updateOversampler()
{
    // The exchange makes an overlapping call return instead of building a second oversampler
    // alongside the first.
    if (hostSampleRate < 0.0 || oversamplerUpdating.exchange (true))
        return;

    // While this lock is held, processBlock's tryLock fails and its blocks come out silent.
    // Nothing here waits on the audio thread.
    audioLock.lockWaiting();

    using Filter = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Filter> (2);
    oversampler->clearOversamplingStages();
    oversampler->setUsingIntegerLatency (true);

    // Index 0 adds a dummy stage with factor 1, and each further index adds one halving stage.
    // Index 3 gives three stages and a factor of 8.
    const auto index = juce::jlimit (0, 3, oversamplingIndex);

    if (index == 0)
    {
        oversampler->addDummyOversamplingStage();
    }
    else
    {
        const auto firstStage = linearPhaseOversampling ? Filter::filterHalfBandFIREquiripple
                                                        : Filter::filterHalfBandPolyphaseIIR;
        oversampler->addOversamplingStage (firstStage, 0.05f, -90.0f, 0.05f, -90.0f);

        for (int stage = 1; stage < index; ++stage)
            oversampler->addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, 0.125f, -75.0f, 0.125f, -75.0f);
    }

    // Sized for hostBlockSize. processBlock's chunking keeps every call to processSamplesUp within
    // it.
    oversampler->initProcessing ((size_t) hostBlockSize);
    oversampler->reset();

    oversamplerLatency = (int) oversampler->getLatencyInSamples();
    oversamplingFactor = (int) oversampler->getOversamplingFactor();
    // For example, 48 kHz with 512-sample blocks at factor 4 gives 192 kHz and 2048 samples.
    oversampledSpec = { hostSampleRate * oversamplingFactor, (juce::uint32) (hostBlockSize * oversamplingFactor), 2 };
    oversampledSampleRate = (float) (hostSampleRate * oversamplingFactor);

    // The dry copy is delayed by the oversampler's latency, clamped to maxDryLatency, so the mixer
    // lines it up with the wet signal.
    const auto dryDelayNeeded = juce::jlimit (0, maxDryLatency, oversamplerLatency);
    dryDelay.setDelay (dryDelayNeeded);
    // The bypassed path runs without the lock, so only the audio thread moves the bypass line's
    // read position; it picks the new delay up at its next block.
    bypassDelayTarget.store (dryDelayNeeded);

    prepareProcessors (oversampledSpec);

    if (oversamplerLatency != getLatencySamples())
        setLatencySamples (oversamplerLatency);

    audioLock.unlock();
    oversamplerUpdating.store (false);
}

//==============================================================================
void OrvanEffectProcessor::readFrameworkParameters()
{
    // Bool parameters arrive as 0 or 1 floats.
    masterOn = mainOnValue->load() > 0.5f;
    mixProportion = mixValue->load() * 0.01f;
    // With the main switch off, the mix is fully dry and both gains are unity, so the output is
    // the delayed dry input.
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, masterOn ? mixProportion : 0.0f));
    inputGain.setTargetValue (masterOn ? decibelsToGain (mainInValue->load()) : 1.0f);
    outputGain.setTargetValue (masterOn ? decibelsToGain (mainOutValue->load()) : 1.0f);
    modulationOn = modOnValue->load() > 0.5f;

    // The choice parameter's raw value is its index as a float, clamped to 0..10. An index of 5
    // looks up 4 beats per cycle.
    const auto rateIndex = juce::jlimit (0, (int) FrameworkParameters::modRateLookup.size() - 1, (int) modRateValue->load());
    beatsPerCycle = FrameworkParameters::modRateLookup[(size_t) rateIndex];
}

void OrvanEffectProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The oversampler is being rebuilt, so this block is silenced rather than processed against
    // it.
    if (! audioLock.tryLock())
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    const auto numInputChannels = getTotalNumInputChannels();
    const auto numOutputChannels = getTotalNumOutputChannels();

    // exchange clears the flag before the read. A change that lands mid-read raises it again for
    // the next block.
    if (frameworkListener.changed.exchange (false))
        readFrameworkParameters();

    if (effectListener.changed.exchange (false))
        updateProcessors();

    // The path and its modes are taken over once per host block, before any chunk is rendered.
    takeOverModulationPath();

    const auto numSamples = buffer.getNumSamples();

    if (hostBlockSize <= 0)
    {
        // Not prepared: there is nowhere to process into.
        if (numSamples > 0 && ! buffer.hasBeenCleared())
            buffer.clear();
    }
    else if (numSamples <= hostBlockSize)
    {
        processChunk (buffer, numInputChannels, numOutputChannels);
    }
    else
    {
        // A host that breaks its block-size promise still gets every sample processed, in
        // pieces that fit the buffers sized at preparation.
        for (int start = 0; start < numSamples; start += hostBlockSize)
        {
            const auto length = juce::jmin (hostBlockSize, numSamples - start);
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            processChunk (chunk, numInputChannels, numOutputChannels);
        }
    }

    audioLock.unlock();
}

VK_AVX_CLONES
void OrvanEffectProcessor::processChunk (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels)
{
    const auto n = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();

    // Output channels with no matching input are cleared so they carry no stale data.
    if (! buffer.hasBeenCleared())
        for (int ch = numInputChannels; ch < numOutputChannels && ch < bufferChannels; ++ch)
            buffer.clear (ch, 0, n);

    copyInputToWorkingBuffer (buffer, numInputChannels, n);

    updateTransportAndPhase();

    // While modulation is off, the pad rests at the static position. The last position is
    // published for other threads to read.
    const auto pad = pathPlayer.render (modulationBuffer.getWritePointer (0), modulationBuffer.getWritePointer (1), n,
                                        modulationOn, { staticPadX, staticPadY });
    currentPadX.store (pad.x);
    currentPadY.store (pad.y);

    // Another thread only requests the reset; the meters themselves are reset here on the audio
    // thread.
    if (loudnessResetRequested.exchange (false))
    {
        inputLoudnessMeter.reset();
        outputLoudnessMeter.reset();
        loudnessDifference.store (0.0f);
    }

    auto* left = workingBuffer.getWritePointer (0);
    auto* right = workingBuffer.getWritePointer (1);

    // Keep the bypass line filled with the dry input so that switching bypass stays in time.
    applyBypassDelay();
    bypassDelay.process (workingBuffer.getArrayOfReadPointers(), nullptr, n);

    applySmoothedGain (inputGain, left, right, n);

    // Input peaks are measured after the input gain.
    inputPeakLeft.store (n > 0 ? peakOf (left, n) : 0.0f);
    inputPeakRight.store (n > 0 ? peakOf (right, n) : 0.0f);

    juce::dsp::AudioBlock<float> block (workingBuffer.getArrayOfWritePointers(), 2, 0, (size_t) n);

    // The input meter keeps its copy now and is finished with the output meter below.
    if (n > 0)
        inputLoudnessMeter.takeIn (block);

    // The dry copy is taken after the input gain and delayed to match the oversampler's latency
    // before the mixer stores it.
    dryDelay.process (workingBuffer.getArrayOfReadPointers(), delayedDry.getArrayOfWritePointers(), n);
    dryWetMixer.pushDrySamples (juce::dsp::AudioBlock<float> (delayedDry).getSubBlock (0, (size_t) n));

    if (n > 0)
    {
        // The block is upsampled, processed at the oversampled rate, and written back down into
        // the working buffer in place.
        auto upsampled = oversampler->processSamplesUp (block);
        processAudioBlock (upsampled);
        oversampler->processSamplesDown (block);
    }

    applySmoothedGain (outputGain, left, right, n);

    if (n > 0)
    {
        outputLoudnessMeter.takeIn (block);
        // Runs only after both meters have taken this chunk.
        LoudnessMeter::finishTogether (inputLoudnessMeter, outputLoudnessMeter);
    }

    outputPeakLeft.store (n > 0 ? peakOf (left, n) : 0.0f);
    outputPeakRight.store (n > 0 ? peakOf (right, n) : 0.0f);

    dryWetMixer.mixWetSamples (block);

    const auto inputLoudness = inputLoudnessMeter.loudness;
    const auto outputLoudness = outputLoudnessMeter.loudness;

    // Converts the loudness ratio to dB, floored at -100. Output at twice the input gives about
    // +6.02 dB. While the input loudness is 0, the previous value stays.
    if (inputLoudness > 0.0f)
    {
        const auto ratio = outputLoudness / inputLoudness;
        loudnessDifference.store (ratio > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (ratio)) : -100.0f);
    }

    if (n < 1 || bufferChannels < 1)
        return;

    buffer.copyFrom (0, 0, workingBuffer, 0, 0, n);

    if (numOutputChannels != 1)
    {
        if (bufferChannels > 1)
            buffer.copyFrom (1, 0, workingBuffer, 1, 0, n);
    }
    else
    {
        // For mono output, left and right are summed and halved.
        buffer.addFrom (0, 0, workingBuffer, 1, 0, n);
        buffer.applyGain (0.5f);
    }
}

void OrvanEffectProcessor::copyInputToWorkingBuffer (const juce::AudioBuffer<float>& buffer, int numInputChannels, int n)
{
    if (n <= 0)
        return;

    for (int ch = 0; ch < 2; ++ch)
    {
        // A mono input feeds both working channels from channel 0.
        const auto source = (ch == 1 && numInputChannels >= 2) ? 1 : 0;

        if (source >= buffer.getNumChannels() || buffer.hasBeenCleared())
            workingBuffer.clear (ch, 0, n);
        else
            copyReplacingNonFinite (workingBuffer.getWritePointer (ch), buffer.getReadPointer (source), n);
    }
}

void OrvanEffectProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numInputChannels = getTotalNumInputChannels();
    const auto numOutputChannels = getTotalNumOutputChannels();
    const auto total = buffer.getNumSamples();
    // The chunk size comes from the working buffer, whose size prepareToPlay sets.
    const auto chunkSize = juce::jmax (1, workingBuffer.getNumSamples());

    if (workingBuffer.getNumSamples() <= 0)
        return; // not prepared: leave the host's audio untouched

    for (int start = 0; start < total; start += chunkSize)
    {
        const auto n = juce::jmin (chunkSize, total - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);

        copyInputToWorkingBuffer (chunk, numInputChannels, n);
        applyBypassDelay();

        // Delaying in place gives the bypassed output the same latency as the processed one.
        bypassDelay.process (workingBuffer.getArrayOfReadPointers(), workingBuffer.getArrayOfWritePointers(), n);

        if (chunk.getNumChannels() > 0)
            chunk.copyFrom (0, 0, workingBuffer, 0, 0, n);

        if (numOutputChannels == 2 && chunk.getNumChannels() > 1)
            chunk.copyFrom (1, 0, workingBuffer, 1, 0, n);
    }
}

void OrvanEffectProcessor::applyBypassDelay() noexcept
{
    const auto target = bypassDelayTarget.load();

    // The line is retuned only when updateOversampler has posted a new target.
    if (target != bypassDelayApplied)
    {
        bypassDelay.setDelay (target);
        bypassDelayApplied = target;
    }
}

//==============================================================================
// Modulation-path player

void OrvanEffectProcessor::generateModPath (bool closeLoop)
{
    // The staging side belongs to the audio thread while a hand-off is pending. A state load
    // may arrive just then, so it waits for the audio thread's lock instead of writing under it.
    const auto handOffPending = modPathChanged.load (std::memory_order_acquire);

    // With no hand-off pending, the audio thread leaves the staging side alone, so it is written
    // without the lock.
    if (handOffPending)
        audioLock.lockWaiting();

    pathPlayer.stage (modData, closeLoop);
    // This release pairs with the acquire load in takeOverModulationPath, so the audio thread sees
    // the finished staging data.
    modPathChanged.store (true, std::memory_order_release);

    if (handOffPending)
        audioLock.unlock();
}

void OrvanEffectProcessor::takeOverModulationPath()
{
    if (modPathChanged.load (std::memory_order_acquire))
    {
        pathPlayer.takeOverStagingPath();
        modPathChanged.store (false, std::memory_order_release);
    }

    // Mode numbers are copied only when a load or the GUI flagged them.
    if (modSettingsChanged.exchange (false))
        pathPlayer.setModes (modDirection.load(), modRateMode.load());

    pathPlayer.beginBlock (modPositionSync.load());
}

void OrvanEffectProcessor::updateTransportAndPhase()
{
    ppqChanged = false;

    if (auto* hostPlayHead = getPlayHead())
    {
        const auto position = hostPlayHead->getPosition();

        if (! position.hasValue())
        {
            hostPlaying = false;
        }
        else
        {
            // A tempo or position that is not a finite number (a host fault) keeps the last good one.
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0 && std::isfinite ((float) *bpm))
                hostBpm = (float) *bpm;

            const auto playing = position->getIsPlaying();

            if (playing != hostPlaying)
            {
                hostPlaying = playing;

                if (playing)
                    pathPlayer.transportStarted();
            }

            if (hostPlaying)
            {
                if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
                {
                    // The song position counts only while the host plays and reports a finite
                    // value that moved. Otherwise the phase keeps running from its own step.
                    ppqChanged = *ppq != lastPpqPosition;

                    if (ppqChanged)
                        lastPpqPosition = *ppq;
                }
            }
        }
    }

    // At 120 bpm this gives 0.5 s per beat, so a 4-beat rate makes a 2 s cycle.
    secondsPerBeat = 60.0f / hostBpm;
    pathPlayer.setCycleLength (secondsPerBeat * beatsPerCycle, hostSampleRate);

    if (ppqChanged)
        pathPlayer.moveToSongPosition (lastPpqPosition, beatsPerCycle);
}

//==============================================================================
// Saved state and presets

std::unique_ptr<juce::XmlElement> OrvanEffectProcessor::getStateAsXml()
{
    return stateSerializer.createDocument (modData, { modRateMode.load(), modDirection.load(), lastPresetPath, factoryContent.load() });
}

void OrvanEffectProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = getStateAsXml();
    // Session extras are added only here, so getStateAsXml on its own leaves them out.
    StateSerializer::addSessionExtras (*xml, { { oversamplingIndex, linearPhaseOversampling }, modPositionSync.load(), interfaceSize });

    destData.reset();
    copyXmlToBinary (*xml, destData);
}

void OrvanEffectProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data the serializer rejects leaves the current state untouched.
    if (! StateSerializer::isReadableSessionChunk (data, sizeInBytes))
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        replaceStateWithXml (*xml, false);
}

void OrvanEffectProcessor::replaceStateWithXml (juce::XmlElement& xml, bool isPresetLoad)
{
    // An empty result means nothing in the document was usable, and nothing changes.
    auto restored = stateSerializer.read (xml, isPresetLoad);

    if (! restored.has_value())
        return;

    const auto& extras = restored->extras;

    if (extras.lastPreset.has_value())
        lastPresetPath = *extras.lastPreset;

    if (extras.factoryContent.has_value())
        factoryContent.store (*extras.factoryContent);

    if (extras.oversampling.has_value())
    {
        linearPhaseOversampling = extras.oversampling->linearPhase;
        oversamplingIndex = extras.oversampling->index;
        // A new oversampling setting rebuilds the oversampler at once, under the audio lock.
        updateOversampler();
    }

    if (extras.modPositionSync.has_value())
        modPositionSync.store (*extras.modPositionSync);

    if (extras.modRateMode.has_value())
        modRateMode.store (*extras.modRateMode);

    if (extras.modDirection.has_value())
        modDirection.store (*extras.modDirection);

    if (extras.interfaceSize.has_value())
        interfaceSize = *extras.interfaceSize;

    // Copying the properties keeps the same modData tree object and only replaces its values.
    if (restored->modData.isValid())
        modData.copyPropertiesFrom (restored->modData, nullptr);

    valueTreeState.replaceState (restored->parameters);

    // Runs after modDirection is stored, so the path is closed exactly when the restored direction
    // is loop.
    generateModPath (pathDirectionFrom (modDirection.load()) == PathDirection::loop);

    // Every flag is raised so the next block and the editor reread all of the restored state.
    modSettingsChanged.store (true);
    frameworkListener.changed.store (true);
    effectListener.changed.store (true);
    controlsNeedUpdate.store (true);
    presetInfoNeedsUpdate.store (true);
}

void OrvanEffectProcessor::loadPreset (juce::File file)
{
    auto xml = StateSerializer::readPresetFile (file);

    if (xml == nullptr)
        return;

    replaceStateWithXml (*xml, true);
    // Set after replaceStateWithXml, so the file just loaded overrides any last-preset entry
    // stored inside it.
    lastPresetPath = file;
}
