// Whole-plug-in benchmark: the effect hosted through its VST3 bundle, at every oversampling
// choice, on signal and on the silence after a loud burst, and three LV2 peers (Dragonfly Hall,
// Dragonfly Plate, the Rubber Band pitch shifter) rendered by the same host in the same run.
// Prints "name value unit" lines; a realtime factor is audio seconds per processing second
// (the thread's CPU time).
//
// Shared machines slow a run down in bursts, never speed it up: each real-time factor is taken
// from the least disturbed second of its run, and each comparison with a peer renders the two
// a block each in turn, so that both meet the same disturbances.
//
//   vk-plugin-bench [--plugin BUNDLE] [--seconds S] [--choices 1..4] [--peers on|off]

#include "tools/render/ProductState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <ctime>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct PeerPlugin
{
    const char* name;
    const char* uri;
    std::function<void (juce::AudioPluginInstance&)> configure;
};

// A musical load: a chord with an attack every half second and a little noise, so the
// shifters, the followers and the reverb all have something to do.
void fillSignal (juce::AudioBuffer<float>& buffer, juce::int64 firstSample, juce::Random& random)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto n = firstSample + i;
        const auto t = (double) n / sampleRate;
        const auto envelope = std::exp (-std::fmod (t, 0.5) * 6.0);
        const auto chord = std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)
                           + 0.7 * std::sin (juce::MathConstants<double>::twoPi * 277.18 * t)
                           + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 329.63 * t);
        const auto v = (float) (0.2 * envelope * chord) + 0.01f * (random.nextFloat() - 0.5f);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, v);
    }
}

class Host
{
public:
    Host() { formats.addDefaultFormats(); }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& pathOrUri)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        const auto isFile = juce::File::isAbsolutePath (pathOrUri) && juce::File (pathOrUri).exists();

        for (auto* format : formats.getFormats())
            if (isFile ? format->getName() != "LV2" && format->fileMightContainThisPluginType (pathOrUri)
                       : format->getName() == "LV2")
                format->findAllTypesForFile (types, pathOrUri);

        if (types.isEmpty())
            return {};

        juce::String error;
        auto plugin = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
        if (plugin == nullptr)
            return {};

        auto layout = plugin->getBusesLayout();
        if (layout.inputBuses.size() > 0) layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        if (layout.outputBuses.size() > 0) layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
        plugin->setBusesLayout (layout);
        return plugin;
    }

private:
    juce::AudioPluginFormatManager formats;
};

using Fill = std::function<void (juce::AudioBuffer<float>&, juce::int64)>;

// Blocks in one second of audio: the unit whose least disturbed instance a figure is taken from.
constexpr int blocksPerSegment = (int) (sampleRate / blockSize);

// Real-time factor of the least disturbed segment, from per-block processing seconds.
double bestSegmentRealtime (const std::vector<double>& blockSeconds)
{
    double best = 0.0;
    for (size_t start = 0; start + blocksPerSegment <= blockSeconds.size(); start += blocksPerSegment)
    {
        double busy = 0.0;
        for (size_t b = start; b < start + blocksPerSegment; ++b)
            busy += blockSeconds[b];
        best = std::max (best, blocksPerSegment * blockSize / sampleRate / busy);
    }
    return best;
}

// CPU time of this thread: what the processing costs, whatever else the machine is running.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

class Session
{
public:
    explicit Session (juce::AudioPluginInstance& p) : plugin (p)
    {
        plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);
        const auto channels = juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        buffer.setSize (channels, blockSize);
    }

    ~Session() { plugin.releaseResources(); }

    // Processing seconds spent on one block of input from fill.
    double runBlock (const Fill& fill)
    {
        buffer.clear();
        fill (buffer, position);
        const auto started = threadCpuSeconds();
        plugin.processBlock (buffer, midi);
        const auto busy = threadCpuSeconds() - started;
        position += blockSize;
        return busy;
    }

    // Processing seconds spent on numBlocks blocks of input from fill.
    double run (int numBlocks, const Fill& fill)
    {
        double busy = 0.0;
        for (int b = 0; b < numBlocks; ++b)
            busy += runBlock (fill);
        return busy;
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};

// Both octaves, the default preset's moving path, at the given oversampling choice.
bool configureKeldrin (juce::AudioPluginInstance& plugin, int oversampling)
{
    std::unique_ptr<juce::XmlElement> vst3;
    auto state = vkhost::ProductState::read (plugin, vst3);
    if (state == nullptr || vst3 == nullptr)
        return false;

    const auto preset = juce::File (VK_SOURCE_ROOT).getChildFile ("presets/Static/Classic Keldrin.twvp");
    if (auto presetXml = juce::XmlDocument::parse (preset))
        state = std::move (presetXml);

    for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (id == "8ve") param->setAttribute ("value", 1.0);
        if (id == "modOn") param->setAttribute ("value", 1.0);
        if (id == "mix") param->setAttribute ("value", 100.0);
    }

    if (auto* extras = vkhost::extrasOf (*state))
        extras->setAttribute ("OverSampling", oversampling);

    vkhost::ProductState::write (plugin, *vst3, *state);
    return true;
}

void setParameterByName (juce::AudioPluginInstance& plugin, const juce::String& name, float value0to1)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64).equalsIgnoreCase (name))
            p->setValue (value0to1);
}

void print (const juce::String& name, double value, const char* unit)
{
    std::cout << name << " " << juce::String (value, 3) << " " << unit << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::String bundle { VK_DEFAULT_BUNDLE };
    double seconds = 10.0;
    int choices = 4;     // oversampling choices 1x, 2x, 4x, 8x measured (1 = only 1x)
    bool withPeers = true;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        if (option == "--plugin") bundle = argv[i + 1];
        else if (option == "--seconds") seconds = juce::jmax (1.0, juce::String (argv[i + 1]).getDoubleValue());
        else if (option == "--choices") choices = juce::jlimit (1, 4, juce::String (argv[i + 1]).getIntValue());
        else if (option == "--peers") withPeers = juce::String (argv[i + 1]) != "off";
    }

    const auto numBlocks = std::max (blocksPerSegment, (int) std::ceil (seconds * sampleRate / blockSize));
    const auto warmUpBlocks = blocksPerSegment;

    Host host;
    juce::Random random (99);
    const Fill signal = [&random] (juce::AudioBuffer<float>& b, juce::int64 first) { fillSignal (b, first, random); };
    const Fill silence = [] (juce::AudioBuffer<float>&, juce::int64) {};
    const Fill burst = [&random] (juce::AudioBuffer<float>& b, juce::int64)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f));
    };

    const auto measure = [numBlocks] (Session& session, const Fill& fill)
    {
        std::vector<double> blockSeconds;
        for (int b = 0; b < numBlocks; ++b)
            blockSeconds.push_back (session.runBlock (fill));
        return bestSegmentRealtime (blockSeconds);
    };

    double keldrinAtOne = 0.0;
    const int factors[] = { 1, 2, 4, 8 };
    std::unique_ptr<juce::AudioPluginInstance> keldrinOne;
    std::unique_ptr<Session> keldrinOneSession;

    for (int choice = 0; choice < choices; ++choice)
    {
        auto plugin = host.load (bundle);
        if (plugin == nullptr || ! configureKeldrin (*plugin, choice))
        {
            std::cerr << "cannot load " << bundle << "\n";
            return 1;
        }

        auto session = std::make_unique<Session> (*plugin);
        session->run (warmUpBlocks, signal);
        const auto rtf = measure (*session, signal);
        print ("keldrin_signal_" + juce::String (factors[choice]) + "x", rtf, "x_realtime");

        if (choice == 0)
        {
            keldrinAtOne = rtf;
            session->run (warmUpBlocks, burst);
            const auto quietRtf = measure (*session, silence);
            print ("keldrin_silence_after_burst_1x", quietRtf, "x_realtime");
            print ("keldrin_cpu_silence_vs_signal_1x", rtf / quietRtf, "ratio");
            session->run (warmUpBlocks, signal);
            keldrinOne = std::move (plugin);
            keldrinOneSession = std::move (session);
        }
    }

    const PeerPlugin peers[] = {
        { "dragonfly_hall", "https://github.com/michaelwillis/dragonfly-reverb", nullptr },
        { "dragonfly_plate", "urn:dragonfly:plate", nullptr },
        // An octave up, fully wet, as the shimmer path of the effect uses it.
        { "rubberband_shifter", "http://breakfastquay.com/rdf/lv2-rubberband#stereo",
          [] (juce::AudioPluginInstance& p) { setParameterByName (p, "Octaves", 0.75f); setParameterByName (p, "Wet-Dry Mix", 1.0f); } },
    };

    for (const auto& peer : peers)
    {
        if (! withPeers || keldrinOneSession == nullptr)
            break;

        auto plugin = host.load (peer.uri);
        if (plugin == nullptr)
        {
            std::cout << peer.name << "_missing 1 flag\n";
            continue;
        }

        if (peer.configure)
            peer.configure (*plugin);

        Session session (*plugin);
        session.run (warmUpBlocks, signal);

        // A block of ours, a block of the peer's, in turn.
        std::vector<double> oursSeconds, peerSeconds;
        for (int b = 0; b < numBlocks; ++b)
        {
            oursSeconds.push_back (keldrinOneSession->runBlock (signal));
            peerSeconds.push_back (session.runBlock (signal));
        }

        const auto peerRtf = bestSegmentRealtime (peerSeconds);
        double oursTotal = 0.0, peerTotal = 0.0;
        for (int b = 0; b < numBlocks; ++b)
            oursTotal += oursSeconds[(size_t) b], peerTotal += peerSeconds[(size_t) b];

        print (juce::String (peer.name) + "_signal", peerRtf, "x_realtime");
        print ("keldrin_1x_speed_vs_" + juce::String (peer.name), peerTotal / oursTotal, "ratio");
    }

    print ("keldrin_1x_meets_40x_goal", keldrinAtOne >= 40.0 ? 1.0 : 0.0, "flag");
    return 0;
}
