// vk-render: renders audio through a VST3 or LV2 plug-in, offline, and prints a summary.
//
//   vk-render [--plugin PATH|URI] [--preset FILE.twvp] [--set id=value ...] [--tempo BPM]
//             [--rate HZ] [--block N] [--oversampling 0..3|5..7] [--seconds S]
//             [--input FILE.wav | --signal impulse|sine|chord|noise|clicks|phrase] [--freq HZ]
//             [--amplitude A] [--output FILE.wav] [--demo] [--list] [--quiet]
//             [--report-band LO HI ...] [--save-state FILE.xml]
//
// --report-band prints the output's energy between LO and HI Hz (Hann-windowed, in dB), so a
// test can tell whether a pitch-shifted component is there. --save-state writes the product's
// own state, as the plug-in returns it after the preset and overrides went in.
//
// Parameter overrides and oversampling travel inside the plug-in's own state (raw values), so
// they reach the processor exactly as a saved project would.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "ProductState.h"
#include "RunningPlayHead.h"

#include <chrono>
#include <iostream>
#include <vector>

namespace
{
using vkhost::ProductState;
using vkhost::extrasOf;

// Renders a stereo signal through a hosted plug-in offline and prints the results as "key value"
// lines on stdout. The arguments become an Options value, which selects and loads the plug-in,
// edits its state through ProductState, and chooses between a generated and a read input. The
// input then goes through processBlock one block at a time while a RunningPlayHead is moved on by
// each block's length. Levels, band energies and the realtime factor are reported afterwards, and
// a WAV file is written if asked. Every error goes through fail, which ends the process at once.
struct Options
{
    // The default plug-in path or URI comes from the VK_DEFAULT_BUNDLE build definition.
    juce::String plugin { VK_DEFAULT_BUNDLE };
    juce::File preset, input, output;
    juce::StringPairArray overrides;
    double tempo = 120.0, sampleRate = 48000.0, seconds = 4.0, frequency = 440.0;
    float amplitude = 0.5f;
    int block = 512;
    // -1 leaves the state's OverSampling attribute untouched; the attribute is written only for
    // values of 0 and above.
    int oversampling = -1;
    // Ignored when --input names a file.
    juce::String signal { "impulse" };
    bool list = false, demo = false, quiet = false;
    // Each range is LO..HI in Hz. parse has already checked that LO >= 0 and HI > LO.
    juce::Array<juce::Range<double>> bands;
    juce::File saveState;
};

// std::exit does not unwind the stack, so destructors of automatic objects, a loaded plug-in among
// them, do not run on this path.
[[noreturn]] void fail (const juce::String& message)
{
    std::cerr << "vk-render: " << message << std::endl;
    std::exit (1);
}

// Arguments are read in order, and a repeated option overwrites the earlier value. --report-band
// adds a range each time, and --set replaces an earlier entry with the same id. Text that is not a
// number parses as 0, which the range checks below reject for rate, block and seconds but not for
// tempo, frequency or amplitude.
Options parse (const juce::StringArray& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Advances the loop's own index, so the outer loop skips past the value it consumed.
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                fail ("missing value after " + a);
            return args[++i];
        };

        if (a == "--plugin") o.plugin = next();
        else if (a == "--preset") o.preset = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--input") o.input = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--output") o.output = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--set")
        {
            const auto pair = next();
            if (! pair.contains ("="))
                fail ("--set expects id=value, got " + pair);
            // Splits at the first '=' only, so "mix=a=b" gives id "mix" and value "a=b".
            o.overrides.set (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (a == "--tempo") o.tempo = next().getDoubleValue();
        else if (a == "--rate") o.sampleRate = next().getDoubleValue();
        else if (a == "--block") o.block = next().getIntValue();
        else if (a == "--oversampling") o.oversampling = next().getIntValue();
        else if (a == "--seconds") o.seconds = next().getDoubleValue();
        else if (a == "--signal") o.signal = next();
        else if (a == "--freq") o.frequency = next().getDoubleValue();
        else if (a == "--amplitude") o.amplitude = (float) next().getDoubleValue();
        else if (a == "--report-band")
        {
            const auto low = next().getDoubleValue();
            const auto high = next().getDoubleValue();
            // Written as a negation so that a NaN bound also fails.
            if (! (low >= 0.0 && high > low))
                fail ("--report-band expects LO HI with 0 <= LO < HI");
            o.bands.add ({ low, high });
        }
        else if (a == "--save-state") o.saveState = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--list") o.list = true;
        else if (a == "--demo") o.demo = true;
        else if (a == "--quiet") o.quiet = true;
        else fail ("unknown argument " + a);
    }

    if (o.sampleRate < 8000.0 || o.sampleRate > 768000.0) fail ("sample rate out of range");
    if (o.block < 1 || o.block > 65536) fail ("block size out of range");
    if (o.seconds <= 0.0 || o.seconds > 3600.0) fail ("length out of range");
    // An explicit --seconds 4 looks the same as the default and is stretched to 8 as well.
    if (o.demo)
    {
        o.signal = "phrase";
        if (o.seconds == 4.0) o.seconds = 8.0;
    }
    return o;
}

//==============================================================================
juce::AudioBuffer<float> generate (const Options& o)
{
    // Rounded up, so 4 s at 48000 Hz gives 192000 samples and a fractional length still covers its
    // last partial sample.
    const auto numSamples = (int) std::ceil (o.seconds * o.sampleRate);
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    const auto fs = o.sampleRate;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    // A fixed seed makes noise and clicks come out the same on every run.
    juce::Random random (1234);

    // Each note has four harmonics at 1/h² amplitude with exponential decay. It is added into both
    // channels rather than set, so overlapping notes sum.
    auto addTone = [&] (double startSeconds, double frequency, double decaySeconds, float gain, double lengthSeconds)
    {
        const auto start = (int) (startSeconds * fs);
        // Clipped at the buffer's end. A start past the end makes length negative, and the loop
        // does not run.
        const auto length = juce::jmin (numSamples - start, (int) (lengthSeconds * fs));
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / fs;
            // 2 ms attack and a 20 ms release, so that the notes themselves do not click.
            const auto release = juce::jlimit (0.0, 1.0, (lengthSeconds - t) / 0.02);
            // The jmin term is the 2 ms attack: t * 500 reaches 1 at t = 0.002 s.
            const auto env = (float) (std::exp (-t / decaySeconds) * juce::jmin (1.0, t * 500.0) * release);
            auto v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin (twoPi * frequency * h * t) / (h * h);
            const auto s = gain * env * (float) v;
            b.addSample (0, start + i, s);
            b.addSample (1, start + i, s);
        }
    };

    if (o.signal == "impulse")
    {
        b.setSample (0, 0, o.amplitude);
        b.setSample (1, 0, o.amplitude);
    }
    else if (o.signal == "sine" || o.signal == "chord")
    {
        const double ratios[] = { 1.0, 1.189207, 1.498307 };
        // "sine" uses only the first ratio, and "chord" sums all three. Dividing by count keeps
        // the peak within amplitude.
        const int count = o.signal == "sine" ? 1 : 3;
        for (int i = 0; i < numSamples; ++i)
        {
            double v = 0.0;
            for (int k = 0; k < count; ++k)
                v += std::sin (twoPi * o.frequency * ratios[k] * i / fs);
            // A 10 ms fade-in, reaching full level at sample 480 at 48 kHz.
            const auto ramp = (float) juce::jmin (1.0, i / (0.01 * fs));
            b.setSample (0, i, o.amplitude * ramp * (float) (v / count));
            b.setSample (1, i, o.amplitude * ramp * (float) (v / count));
        }
    }
    else if (o.signal == "noise")
    {
        // A quarter-second burst followed by silence, shortened if the whole signal is shorter.
        const auto burst = juce::jmin (numSamples, (int) (0.25 * fs));
        for (int i = 0; i < burst; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, o.amplitude * (random.nextFloat() * 2.0f - 1.0f));
    }
    else if (o.signal == "clicks")
    {
        // One click every 0.5 s, each 80 ms long: a 70 Hz sine and noise mixed 60/40 under a 12 ms
        // decay.
        for (double t = 0.0; t < o.seconds; t += 0.5)
        {
            const auto start = (int) (t * fs);
            for (int i = 0; i < (int) (0.08 * fs) && start + i < numSamples; ++i)
            {
                const auto env = (float) std::exp (-i / (0.012 * fs));
                const auto body = (float) std::sin (twoPi * 70.0 * i / fs);
                const auto s = o.amplitude * env * (0.6f * body + 0.4f * (random.nextFloat() * 2.0f - 1.0f));
                b.setSample (0, start + i, s);
                b.setSample (1, start + i, s);
            }
        }
    }
    else if (o.signal == "phrase")
    {
        const double notes[] = { 220.0, 261.63, 329.63, 392.0, 329.63, 293.66, 246.94, 220.0 };
        // Notes start 0.45 s apart and last 0.9 s, so each overlaps the next. The last one runs
        // from 3.15 s to 4.05 s.
        for (int k = 0; k < 8; ++k)
            addTone (k * 0.45, notes[k], 0.35, o.amplitude * 0.6f, 0.9);
    }
    else
    {
        fail ("unknown signal " + o.signal);
    }

    return b;
}

// The buffer always has two channels. fileRate is only reported back; the samples are not
// resampled to --rate.
juce::AudioBuffer<float> readInput (const Options& o, double& fileRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.input));
    if (reader == nullptr)
        fail ("cannot read " + o.input.getFullPathName());

    fileRate = reader->sampleRate;
    juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);
    return b;
}

void writeOutput (const juce::File& file, const juce::AudioBuffer<float>& b, double rate)
{
    // Deleted first because JUCE's FileOutputStream appends to an existing file.
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        fail ("cannot write " + file.getFullPathName());

    juce::WavAudioFormat wav;
    // 24-bit WAV with the buffer's channel count and no metadata.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) b.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        fail ("cannot create a WAV writer");
    // A writer created with this stream owns it from now on, so keeping the unique_ptr would
    // delete it twice.
    stream.release();
    // The writer is destroyed at the end of this scope, and that finishes the file.
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormatManager& formats, const Options& o)
{
    juce::OwnedArray<juce::PluginDescription> types;

    // An absolute path that exists is offered to every non-LV2 format that claims the file.
    // Anything else is treated as an LV2 URI. Only the first description found is instantiated.
    for (auto* format : formats.getFormats())
        if (juce::File::isAbsolutePath (o.plugin) && juce::File (o.plugin).exists()
                ? format->fileMightContainThisPluginType (o.plugin) && format->getName() != "LV2"
                : format->getName() == "LV2")
            format->findAllTypesForFile (types, o.plugin);

    if (types.isEmpty())
        fail ("no plug-in found at " + o.plugin);

    juce::String error;
    auto plugin = formats.createPluginInstance (*types[0], o.sampleRate, o.block, error);
    if (plugin == nullptr)
        fail ("cannot load " + o.plugin + ": " + error);
    return plugin;
}

// Energy of the mono sum between two frequencies: one Goertzel filter per DFT bin of the whole
// signal, after a Hann window. Slow for wide bands, exact for the narrow ones tests ask about.
double bandEnergyDecibels (const juce::AudioBuffer<float>& b, double rate, juce::Range<double> band)
{
    const auto n = b.getNumSamples();
    // The Hann window below divides by n - 1, so fewer than two samples report the floor.
    if (n < 2)
        return -200.0;

    std::vector<double> mono ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
        double sum = 0.0;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            sum += b.getSample (ch, i);
        // Averages the channels into one mono sample and applies the window.
        mono[(size_t) i] = window * sum / juce::jmax (1, b.getNumChannels());
    }

    // For 4 s at 48000 Hz, n is 192000 and binWidth is 0.25 Hz. A band of 1000..1010 Hz then
    // covers bins 4000..4040, or 41 full passes over the signal.
    const auto binWidth = rate / n;
    double energy = 0.0;
    // Bins stop at n/2, the Nyquist bin, whatever the band's upper bound.
    for (auto k = (int) std::ceil (band.getStart() / binWidth); k * binWidth <= band.getEnd() && k <= n / 2; ++k)
    {
        const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * k / n);
        double s1 = 0.0, s2 = 0.0;
        for (const auto x : mono)
        {
            const auto s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The Goertzel squared magnitude of bin k, taken from the last two filter states.
        energy += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }

    // Normalised by n. The floor of 1e-20 gives -200 dB, the same as the empty case.
    return 10.0 * std::log10 (juce::jmax (1.0e-20, energy / n));
}

// Silence prints as -200 dB instead of negative infinity.
double gainToDecibels (float g) { return juce::Decibels::gainToDecibels (g, -200.0f); }

// Peak and RMS are taken over every channel and sample together. finite is 0 if any sample is NaN
// or infinite.
void printLevels (const char* label, const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    bool finite = true;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto v = b.getSample (ch, i);
            finite = finite && std::isfinite (v);
            peak = juce::jmax (peak, std::abs (v));
            sumSquares += (double) v * v;
        }
    const auto rms = (float) std::sqrt (sumSquares / juce::jmax (1, b.getNumChannels() * b.getNumSamples()));
    std::cout << label << "_peak_db " << gainToDecibels (peak) << "\n"
              << label << "_rms_db " << gainToDecibels (rms) << "\n"
              << label << "_finite " << (finite ? 1 : 0) << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    // Creates the MessageManager that runDispatchLoopUntil needs further down.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    auto o = parse (args);

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = loadPlugin (formats, o);

    // Stereo in and out where the plug-in allows it.
    auto layout = plugin->getBusesLayout();
    // Only the first input and output bus are asked to be stereo.
    if (layout.inputBuses.size() > 0) layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (layout.outputBuses.size() > 0) layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    plugin->setBusesLayout (layout);

    std::cout << "plugin " << plugin->getName() << "\n";

    // The listing is printed unless --quiet is given, and --list forces it even then. Neither flag
    // stops the render.
    if (o.list || ! o.quiet)
    {
        // The VST3 client adds a host bypass switch of its own; list the plug-in's parameters.
        auto* bypass = plugin->getBypassParameter();
        juce::Array<juce::AudioProcessorParameter*> own;
        for (auto* p : plugin->getParameters())
            if (p != bypass)
                own.add (p);

        std::cout << "parameters " << own.size() << (bypass != nullptr ? " (plus the host bypass switch)" : "") << "\n";
        for (auto* p : own)
            std::cout << "  " << p->getName (64) << " = " << p->getCurrentValueAsText() << " " << p->getLabel() << "\n";
    }

    // Preset, overrides and oversampling go in through the product's own state.
    std::unique_ptr<juce::XmlElement> vst3;
    // The state is edited only when ProductState::read returns both a product state and the vst3
    // element. Otherwise any option that needs the state is an error.
    if (auto state = ProductState::read (*plugin, vst3); state != nullptr && vst3 != nullptr)
    {
        if (o.preset != juce::File())
        {
            auto presetXml = juce::XmlDocument::parse (o.preset);
            if (presetXml == nullptr)
                fail ("cannot parse preset " + o.preset.getFullPathName());
            // A preset replaces the current state entirely, and the overrides below then apply on
            // top of it.
            state = std::move (presetXml);
        }

        // Every PARAM child with a matching id receives the raw value, and an id with no match
        // ends the run. A value that is not a number is written as 0.
        for (const auto& id : o.overrides.getAllKeys())
        {
            bool found = false;
            for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                {
                    param->setAttribute ("value", o.overrides[id].getDoubleValue());
                    found = true;
                }
            if (! found)
                fail ("unknown parameter id " + id);
        }

        // Oversampling is applied only when the state has an extras element.
        if (auto* extras = extrasOf (*state); extras != nullptr && o.oversampling >= 0)
            extras->setAttribute ("OverSampling", o.oversampling);

        // Written back before the save and before prepareToPlay, so both see the edited state.
        ProductState::write (*plugin, *vst3, *state);

        if (o.saveState != juce::File())
        {
            std::unique_ptr<juce::XmlElement> written;
            // Read back from the plug-in, so the saved file holds what the plug-in returns rather
            // than the XML edited here.
            auto stored = ProductState::read (*plugin, written);
            if (stored == nullptr || ! o.saveState.replaceWithText (stored->toString()))
                fail ("cannot save the state to " + o.saveState.getFullPathName());
            std::cout << "saved_state " << o.saveState.getFullPathName() << "\n";
        }
    }
    else if (o.preset != juce::File() || o.overrides.size() > 0 || o.oversampling >= 0 || o.saveState != juce::File())
    {
        fail ("this plug-in's state cannot carry a preset, overrides or oversampling");
    }

    plugin->setRateAndBufferSizeDetails (o.sampleRate, o.block);
    plugin->prepareToPlay (o.sampleRate, o.block);
    // A hosted plug-in's latency change arrives through the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const auto latency = plugin->getLatencySamples();
    std::cout << "latency_samples " << latency << "\n";

    double inputRate = o.sampleRate;
    auto input = o.input != juce::File() ? readInput (o, inputRate) : generate (o);
    if (o.input != juce::File() && inputRate != o.sampleRate)
        std::cout << "note: input file rate " << inputRate << " differs from --rate; rendering at --rate\n";

    // At least two channels, so the stereo copies below always fit.
    const auto numChannels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels(), 2);
    const auto total = input.getNumSamples();
    juce::AudioBuffer<float> output (2, total);
    juce::AudioBuffer<float> blockBuffer (numChannels, o.block);
    juce::MidiBuffer midi;
    vkhost::RunningPlayHead playHead (o.tempo, o.sampleRate);
    plugin->setPlayHead (&playHead);

    const auto started = std::chrono::steady_clock::now();
    for (int start = 0; start < total; start += o.block)
    {
        const auto n = juce::jmin (o.block, total - start);
        // Keeps the allocation. Only the last block can be shorter: 192000 samples in blocks of
        // 441 leave a final block of 165.
        blockBuffer.setSize (numChannels, n, false, false, true);
        // Channels beyond the first two get silence instead of the previous block's output.
        blockBuffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            blockBuffer.copyFrom (ch, 0, input, ch, start, n);
        plugin->processBlock (blockBuffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, blockBuffer, juce::jmin (ch, blockBuffer.getNumChannels() - 1), 0, n);
        // Moved on after each block, so the next block sees the position of its own first sample.
        playHead.samplePosition += n;
    }
    // Times only the processing loop, not loading or preparation.
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    plugin->releaseResources();

    std::cout << "rendered_seconds " << (double) total / o.sampleRate << "\n";
    printLevels ("input", input);
    printLevels ("output", output);
    for (const auto& band : o.bands)
        std::cout << "band_db_" << band.getStart() << "_" << band.getEnd() << " " << bandEnergyDecibels (output, o.sampleRate, band) << "\n";
    // 4 s of audio processed in 0.5 s prints 8. The 1e-9 floor keeps a zero elapsed time from
    // dividing by zero.
    std::cout << "realtime_factor " << ((double) total / o.sampleRate) / juce::jmax (1.0e-9, elapsed) << "\n";

    if (o.output != juce::File())
    {
        writeOutput (o.output, output, o.sampleRate);
        std::cout << "wrote " << o.output.getFullPathName() << "\n";
    }

    // Destroys the instance before the format manager and the JUCE initialiser go out of scope.
    plugin.reset();
    return 0;
}
