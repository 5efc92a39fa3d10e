/*
 * Runs the built VST3 bundle through JUCE's hosting side, the way a host loads it, and counts the
 * heap traffic on the audio thread while each process call runs. The main test prepares one
 * instance twice per host setup. Between rounds the message thread applies parameter changes,
 * bypass toggles and edited state loads, and each round then drives a series of process calls
 * through AudioThread with a heapwatch tally armed. HeapFigures adds up each call's tally and
 * keeps the first offending callers for the failure report, and LatencyWatcher records which
 * thread delivered each latency change. watchModule is only called after loadModule, because it
 * looks for an object that is already loaded; the second test proves the module's own allocations
 * reach the counters at all.
 */
#include "HeapWatch.h"

#include "tools/render/ProductState.h"
#include "tools/render/RunningPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

// The built VST3 module, loaded through JUCE's VST3 hosting as a host loads it, with the audio
// thread's heap traffic counted inside the module too: the wrapper around the processor runs on
// the audio thread as well, and a test that calls processBlock directly never sees it.
namespace
{
const juce::String bundlePath { VK_DEFAULT_BUNDLE };
// Has to match the end of the loaded shared object's path, or watchModule returns false and both
// tests stop at their ASSERT.
constexpr const char* moduleFileName = "Vexlune Keldrin.so";

// Gathers descriptions from every registered format and creates only the first one. An empty list
// returns null without a failure message, so the caller's ASSERT reports the bundle path instead.
std::unique_ptr<juce::AudioPluginInstance> loadModule (juce::AudioPluginFormatManager& formats, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : formats.getFormats())
        format->findAllTypesForFile (types, bundlePath);

    if (types.isEmpty())
        return {};

    juce::String error;
    auto plugin = formats.createPluginInstance (*types[0], rate, block, error);
    if (plugin == nullptr)
        ADD_FAILURE() << "cannot load " << bundlePath << ": " << error;
    return plugin;
}

// Runs this thread's message loop for the given time, so that callbacks posted asynchronously to
// the message thread are delivered before the next step.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// A host's audio thread: runs one job at a time for the caller and waits for it.
class AudioThread
{
public:
    // thread is declared last, so the mutex, the condition variables and the flags are constructed
    // before run() first touches them.
    AudioThread() : thread ([this] { run(); }) {}

    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    // The job is held by address only, which is fine because call blocks until run() clears
    // pending. The job runs while run() holds the mutex, so a job that called call() again would
    // deadlock.
    void call (const std::function<void()>& job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        pending = &job;
        wake.notify_all();
        finished.wait (lock, [this] { return pending == nullptr; });
    }

    std::thread::id getId() const { return thread.get_id(); }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            // Quit is tested before pending, so once the destructor sets it the thread returns
            // without running any job still waiting.
            wake.wait (lock, [this] { return quit || pending != nullptr; });
            if (quit)
                return;
            (*pending)();
            pending = nullptr;
            finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::function<void()>* pending = nullptr;
    bool quit = false;
    std::thread thread;
};

// Where the host hears of latency changes: they must come from the message side.
class LatencyWatcher : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    // Ignores every change except latency. It counts the ones delivered on the audio thread
    // separately, so the test can demand that there are none.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        ++changes;
        if (std::this_thread::get_id() == audioThreadId)
            ++changesOnAudioThread;
    }

    // Set before the listener is added. The counters are atomic because the callbacks may come
    // from either thread.
    std::thread::id audioThreadId;
    std::atomic<int> changes { 0 }, changesOnAudioThread { 0 };
};

// The product's own state with its extras and parameters edited, as a host would restore a
// session or a preset of the product.
struct StateEdit
{
    // -1 leaves the OverSampling attribute as it was; any other value is written unchanged.
    int overSampling = -1;
    std::vector<std::pair<const char*, double>> parameters;
    std::vector<juce::Point<float>> path;
};

void loadState (juce::AudioPluginInstance& plugin, const juce::XmlElement& vst3Original,
                const juce::XmlElement& productOriginal, const StateEdit& edit)
{
    // Works on copies, so each edit starts from the state first read rather than adding to earlier
    // edits.
    juce::XmlElement vst3 (vst3Original), state (productOriginal);

    if (auto* extras = vkhost::extrasOf (state); extras != nullptr && edit.overSampling >= 0)
        extras->setAttribute ("OverSampling", edit.overSampling);

    // Sets the value on every PARAM child whose id matches; an id with no match changes nothing.
    for (const auto& [id, value] : edit.parameters)
        for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", value);

    if (! edit.path.empty())
    {
        auto* modData = state.getChildByName ("ModData");
        if (modData == nullptr)
            modData = state.createNewChildElement ("ModData");
        // Three points give size=3 with X0..X2 and Y0..Y2. Attributes from a longer earlier path
        // stay in the element.
        modData->setAttribute ("size", (int) edit.path.size());
        for (size_t i = 0; i < edit.path.size(); ++i)
        {
            modData->setAttribute ("X" + juce::String ((int) i), edit.path[i].x);
            modData->setAttribute ("Y" + juce::String ((int) i), edit.path[i].y);
        }
    }

    vkhost::ProductState::write (plugin, vst3, state);
}

// What the audio thread did to the heap over a run of process calls. The host's own code (JUCE's
// hosting side, which sizes its channel lists on the first call) is counted apart: a host's
// allocations are not the module's.
struct HeapFigures
{
    int calls = 0, callsTouchingHeap = 0;
    std::size_t allocations = 0, frees = 0;
    std::size_t hostAllocations = 0, hostFrees = 0, moduleMutexLocks = 0;
    std::vector<std::string> firstOffences;

    // Adds every counter. A call counts as touching the heap only for non-host allocations or
    // frees: host counts and mutex locks never make it one. Only the first four such calls keep a
    // text report.
    void add (const heapwatch::Tally& tally, const std::string& context)
    {
        ++calls;
        allocations += tally.allocations;
        frees += tally.frees;
        hostAllocations += tally.hostAllocations;
        hostFrees += tally.hostFrees;
        moduleMutexLocks += tally.moduleMutexLocks;
        if (tally.allocations == 0 && tally.frees == 0)
            return;

        ++callsTouchingHeap;
        if (firstOffences.size() >= 4)
            return;

        std::ostringstream text;
        text << context << ": " << tally.allocations << " allocation(s) of " << tally.bytes << " bytes, " << tally.frees << " free(s)";
        for (size_t i = 0; i < tally.callersKept; ++i)
            text << "\n      new called from " << heapwatch::describeCaller (tally.callers[i]);
        firstOffences.push_back (text.str());
    }

    std::string summary() const
    {
        std::ostringstream text;
        // The per-call average is guarded so that zero calls print 0 instead of dividing by zero.
        text << calls << " process calls, " << callsTouchingHeap << " touched the heap: " << allocations
             << " allocations and " << frees << " frees (" << (calls > 0 ? (double) allocations / calls : 0.0)
             << " allocations per call); the host's own code: " << hostAllocations << " allocations, "
             << hostFrees << " frees; mutex locks taken in the module: " << moduleMutexLocks;
        for (const auto& offence : firstOffences)
            text << "\n    " << offence;
        return text.str();
    }
};

struct Preparation
{
    double sampleRate;
    int blockSize;
    int inputChannels; // the output is stereo
};

// One instance, prepared twice as a host does when its sample rate, block size or the track's
// channels change.
struct HostSetup
{
    const char* name;
    Preparation first, second;
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo (const HostSetup& setup, std::ostream* os) { *os << setup.name; }

class HostedModuleRealTime : public ::testing::TestWithParam<HostSetup>
{
};
} // namespace

// Every process call the host makes, whatever came before it on the host's message thread
// (parameter changes, bypass, oversampling changes that move the latency, whole state loads) and
// whatever automation arrives with it, leaves the heap alone: not in the processor, and not in
// the VST3 wrapper around it.
TEST_P (HostedModuleRealTime, ProcessCallsNeverTouchTheHeap)
{
    if (! heapwatch::available())
        GTEST_SKIP() << "sanitizer runtimes own operator new; the heap cannot be watched";

    const auto setup = GetParam();
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    auto plugin = loadModule (formats, setup.first.sampleRate, setup.first.blockSize);
    ASSERT_NE (plugin, nullptr) << "no VST3 module at " << bundlePath;
    ASSERT_TRUE (heapwatch::watchModule (moduleFileName));

    AudioThread audioThread;
    LatencyWatcher latencyWatcher;
    latencyWatcher.audioThreadId = audioThread.getId();
    plugin->addListener (&latencyWatcher);

    vkhost::RunningPlayHead playHead;
    plugin->setPlayHead (&playHead);
    // Puts the instance in real-time mode, which is how it runs for a host during playback.
    plugin->setNonRealtime (false);

    // Releases resources first, as a host does before preparing again. Returns false, which fails
    // the ASSERT, unless there is exactly one input bus and one output bus and the new layout is
    // accepted. Pumps messages so that anything prepareToPlay posted arrives before processing
    // starts.
    auto prepare = [&] (const Preparation& preparation)
    {
        plugin->releaseResources();
        auto layout = plugin->getBusesLayout();
        if (layout.inputBuses.size() != 1 || layout.outputBuses.size() != 1)
            return false;
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (preparation.inputChannels);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        if (! plugin->setBusesLayout (layout))
            return false;

        playHead.sampleRate = preparation.sampleRate;
        plugin->prepareToPlay (preparation.sampleRate, preparation.blockSize);
        pumpMessages (50);
        return true;
    };

    ASSERT_TRUE (prepare (setup.first));

    std::unique_ptr<juce::XmlElement> vst3State;
    // Both the VST3 wrapper's XML and the product's state are kept as the baselines that every
    // loadState starts from.
    const auto productState = vkhost::ProductState::read (*plugin, vst3State);
    ASSERT_NE (productState, nullptr);
    ASSERT_NE (vst3State, nullptr);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    juce::Array<juce::AudioProcessorParameter*> automatable;
    for (auto* p : plugin->getParameters())
        if (p != bypass)
            automatable.add (p);
    // Pins the number of automatable parameters; anyParameter below draws indices from 0 to size -
    // 1.
    ASSERT_EQ (automatable.size(), 13);

    // A fixed seed makes the inputs and the automation the same on every run.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> anyParameter (0, automatable.size() - 1);

    // The order matters: the oversampling change made while bypassed is only tested because
    // "bypass on" comes before it and "bypass off" after it.
    const struct
    {
        const char* name;
        std::function<void()> action;
    } messageThreadActions[] = {
        { "nothing", [] {} },
        { "host sets every parameter", [&] { for (auto* p : automatable) p->setValueNotifyingHost (unit (random)); } },
        { "oversampling x2", [&] { loadState (*plugin, *vst3State, *productState, { 1, {}, {} }); } },
        { "oversampling x8, linear phase", [&] { loadState (*plugin, *vst3State, *productState, { 7, {}, {} }); } },
        { "state with a path, modulation on and other settings",
          [&] { loadState (*plugin, *vst3State, *productState,
                           { 2, { { "modOn", 1.0 }, { "mix", 70.0 }, { "size", 80.0 }, { "8ve", 2.0 }, { "dyn", 40.0 } },
                             { { 0.1f, 0.2f }, { 0.8f, 0.3f }, { 0.5f, 0.9f } } }); } },
        { "bypass on", [&] { bypass->setValueNotifyingHost (1.0f); } },
        { "oversampling x4 while bypassed", [&] { loadState (*plugin, *vst3State, *productState, { 2, {}, {} }); } },
        { "bypass off", [&] { bypass->setValueNotifyingHost (0.0f); } },
        { "master off, oversampling x8", [&] { loadState (*plugin, *vst3State, *productState, { 3, { { "mainOn", 0.0 } }, {} }); } },
        { "the first state back, oversampling off", [&] { loadState (*plugin, *vst3State, *productState, { 0, {}, {} }); } },
    };

    // Both buffers are sized for the larger block, so setSize with avoidReallocating keeps the
    // same memory at every size. That resizing happens on the test thread in any case, outside the
    // tally.
    const auto largestBlock = juce::jmax (setup.first.blockSize, setup.second.blockSize);
    juce::AudioBuffer<float> buffer (2, largestBlock), input (2, largestBlock);
    juce::MidiBuffer midi;
    HeapFigures figures;
    int callsChangingAudio = 0;

    // Each call gets fresh random input; a copy of it is kept to find out whether the module
    // changed the audio.
    auto process = [&] (int numSamples, bool hostBypass, const std::string& context)
    {
        buffer.setSize (2, numSamples, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                input.setSample (ch, i, 0.5f * unit (random) - 0.25f);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, numSamples);

        heapwatch::Tally tally;
        // The automation setValue calls run before the ScopedTally is built, so only the process
        // call itself is counted.
        audioThread.call ([&]
        {
            // Automation the host plays back on its audio thread arrives with this call.
            for (int k = 0; k < 3; ++k)
                automatable[anyParameter (random)]->setValue (unit (random));

            const heapwatch::ScopedTally watch (tally);
            if (hostBypass)
                plugin->processBlockBypassed (buffer, midi);
            else
                plugin->processBlock (buffer, midi);
        });
        figures.add (tally, context);
        // The play head moves on after every call, bypassed ones included, so the module sees a
        // continuous timeline.
        playHead.samplePosition += numSamples;

        // Zero-sample calls never count as changing audio, because of the numSamples > 0 check.
        for (int ch = 0; ch < 2; ++ch)
            if (numSamples > 0 && std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) numSamples) != 0)
            {
                ++callsChangingAudio;
                break;
            }
    };

    // The second pass prepares the same instance again, so the change of rate, block size and
    // channels is tested on a live instance.
    for (const auto* preparation : { &setup.first, &setup.second })
    {
        if (preparation == &setup.second)
            ASSERT_TRUE (prepare (setup.second));

        const auto block = preparation->blockSize;
        // A block of 64 gives 64, 21, 1, 0, 64; a block of 33 gives 33, 11, 1, 0, 33. jmax keeps
        // the second size at 1 or more for blocks below 3.
        const int blockSizes[] = { block, juce::jmax (1, block / 3), 1, 0, block };
        const auto prepared = std::to_string ((int) preparation->sampleRate) + " Hz, " + std::to_string (block) + " samples, "
                              + std::to_string (preparation->inputChannels) + " in: ";

        // Seven calls per action (five sizes, host bypass, leaving it) over ten actions and two
        // preparations make 140 calls, so the check below needs more than 70 that changed the
        // audio.
        for (const auto& step : messageThreadActions)
        {
            step.action();
            pumpMessages (20);

            const auto context = prepared + "after \"" + step.name + "\", ";
            for (const auto numSamples : blockSizes)
                process (numSamples, false, context + std::to_string (numSamples) + " samples");

            process (block, true, context + "host bypass");
            process (block, false, context + "leaving host bypass");
        }
    }

    // Lets the notifications from the last state load reach the watcher before the counts are
    // read.
    pumpMessages (50);
    plugin->releaseResources();
    plugin->removeListener (&latencyWatcher);

    std::cout << "[ heap ] " << setup.name << ": " << figures.summary() << "; latency changes the host heard: "
              << latencyWatcher.changes.load() << std::endl;
    // A module that never ran (not activated, say) would leave every buffer as it was and the
    // heap untouched.
    EXPECT_GT (callsChangingAudio, figures.calls / 2) << "the module did not process";
    EXPECT_EQ (figures.callsTouchingHeap, 0) << figures.summary();
    EXPECT_GT (latencyWatcher.changes.load(), 0) << "the oversampling changes never reached the host as latency changes";
    // The last action loads OverSampling 0, so a latency of 0 shows that the last change arrived.
    EXPECT_EQ (plugin->getLatencySamples(), 0) << "the host did not hear of the last latency change";
    EXPECT_EQ (latencyWatcher.changesOnAudioThread.load(), 0);
}

// Each setup pairs two preparations that differ in rate, block size and input channels; the lambda
// names each instance after its setup.
INSTANTIATE_TEST_SUITE_P (Layouts, HostedModuleRealTime,
                          ::testing::Values (HostSetup { "Stereo44k1x64_MonoToStereo96kx480", { 44100.0, 64, 2 }, { 96000.0, 480, 1 } },
                                             HostSetup { "MonoToStereo48kx512_Stereo22k05x100", { 48000.0, 512, 1 }, { 22050.0, 100, 2 } },
                                             HostSetup { "Stereo96kx128_Stereo48kx1024", { 96000.0, 128, 2 }, { 48000.0, 1024, 2 } },
                                             HostSetup { "MonoToStereo22k05x256_MonoToStereo44k1x33", { 22050.0, 256, 1 }, { 44100.0, 33, 1 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The check above is only worth something when the module's own calls reach the host's
// operators: a module that kept the runtime's operators would look allocation-free.
TEST (HostedModule, HeapWatchSeesTheModulesOwnAllocations)
{
    if (! heapwatch::available())
        GTEST_SKIP() << "sanitizer runtimes own operator new; the heap cannot be watched";

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    auto plugin = loadModule (formats, 48000.0, 256);
    ASSERT_NE (plugin, nullptr) << "no VST3 module at " << bundlePath;
    ASSERT_TRUE (heapwatch::watchModule (moduleFileName));

    heapwatch::Tally tally;
    juce::MemoryBlock state;
    {
        // The tally is armed only for getStateInformation and closes before the checks, so the
        // test's own allocations are not counted.
        const heapwatch::ScopedTally watch (tally);
        plugin->getStateInformation (state);
    }

    EXPECT_GT (state.getSize(), 0u);
    // allocationsFromModule counts only calls whose caller lies in the module's code, so runtime
    // or host allocations cannot satisfy this check.
    EXPECT_GT (tally.allocationsFromModule, 0u) << "the module's operator new calls do not reach the host's";
}
