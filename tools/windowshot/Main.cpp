// vk-windowshot: opens the plug-in's window through its VST3 module in a real top-level window,
// as a host does, and writes what the screen shows to PNG files. Used to check the window as
// hosts and musicians see it, and for the README's picture.
//
//   vk-windowshot [--plugin BUNDLE] [--output DIR] [--scales 1,2] [--play S] [--about] [--host-resize W H]
//
// --play runs a few seconds of a chord through the plug-in first, in time with the window's
// timer, so the meters, the loudness display and the pad's dot show music.
// --about clicks the logo (as a user does, through the X server) and takes a second picture.
// --host-resize sets the host's window to W x H without asking the plug-in first, as some hosts
// do, and reports the size the window settles on.
// Prints one "name value" line per figure; exits non-zero when the window does not open at the
// size its interface scale asks for, or a requested click changes nothing on screen.

#include "../render/ProductState.h"
#include "X11Capture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <iostream>

namespace
{
    struct Options
    {
        juce::String plugin { VK_DEFAULT_BUNDLE };
        juce::File output = juce::File::getCurrentWorkingDirectory();
        juce::Array<float> scales { 1.0f, 2.0f };
        bool about = false;
        int resizeWidth = 0, resizeHeight = 0;
        double playSeconds = 0.0;
    };

    bool parse (int argc, char** argv, Options& o)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String arg (argv[i]);
            const auto next = [&]() -> juce::String { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
            if (arg == "--plugin")           o.plugin = next();
            else if (arg == "--output")      o.output = juce::File::getCurrentWorkingDirectory().getChildFile (next());
            else if (arg == "--about")       o.about = true;
            else if (arg == "--play")        o.playSeconds = next().getDoubleValue();
            else if (arg == "--host-resize") { o.resizeWidth = next().getIntValue(); o.resizeHeight = next().getIntValue(); }
            else if (arg == "--scales")
            {
                o.scales.clear();
                for (const auto& s : juce::StringArray::fromTokens (next(), ",", ""))
                    o.scales.add (s.getFloatValue());
            }
            else
            {
                std::cerr << "unknown option " << arg << "\n";
                return false;
            }
        }
        return true;
    }

    /** The host's top-level window: a plain desktop window holding the plug-in's editor, kept out of
        the window manager's hands so that it opens exactly at the editor's size. */
    class HostWindow : public juce::Component, private juce::ComponentListener
    {
    public:
        explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
        {
            addAndMakeVisible (editor);
            editor.addComponentListener (this);
            setSize (editor.getWidth(), editor.getHeight());
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        ~HostWindow() override { editor.removeComponentListener (this); }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    private:
        // the plug-in asked for another size: the window follows, as hosts do
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (wasResized)
                setSize (editor.getWidth(), editor.getHeight());
        }

        juce::AudioProcessorEditor& editor;
    };

    void settle (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    bool writePng (const x11capture::Pixels& pixels, const juce::File& file)
    {
        juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    data.setPixelColour (x, y, juce::Colour (pixels.argb[(size_t) y * (size_t) pixels.width + (size_t) x]));
        }
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    int countDifferentPixels (const x11capture::Pixels& a, const x11capture::Pixels& b)
    {
        if (a.width != b.width || a.height != b.height)
            return a.width * a.height;
        int count = 0;
        for (size_t i = 0; i < a.argb.size(); ++i)
            count += a.argb[i] != b.argb[i] ? 1 : 0;
        return count;
    }

    /** A held chord with a soft attack, block by block, with the message loop run between blocks
        as the host's window would be while it plays. */
    void play (juce::AudioPluginInstance& plugin, double seconds)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        const double frequencies[] = { 110.0, 164.81, 220.0, 277.18 };
        const auto total = (int) (seconds * rate);
        for (int start = 0; start < total; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = (double) (start + i) / rate;
                double v = 0.0;
                for (const auto f : frequencies)
                    v += std::sin (juce::MathConstants<double>::twoPi * f * t);
                const auto envelope = juce::jmin (1.0, t * 4.0) * (0.6 + 0.4 * std::sin (t * 3.0));
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    buffer.setSample (ch, i, (float) (0.15 * envelope * v));
            }
            plugin.processBlock (buffer, midi);
            settle (juce::roundToInt (1000.0 * blockSize / rate));
        }
    }

    void figure (const juce::String& name, const juce::String& value)
    {
        std::cout << name << " " << value << std::endl;
    }
}

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
        return 2;

    juce::ScopedJuceInitialiser_GUI juceInit;
    options.output.createDirectory();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, options.plugin);
    if (types.isEmpty())
    {
        std::cerr << "no plug-in found in " << options.plugin << "\n";
        return 1;
    }

    bool failed = false;
    for (const auto scale : options.scales)
    {
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        if (plugin == nullptr)
        {
            std::cerr << "could not load the plug-in: " << error << "\n";
            return 1;
        }

        // The interface scale travels in the saved state, as a host restores it with a session.
        std::unique_ptr<juce::XmlElement> vst3;
        if (auto state = vkhost::ProductState::read (*plugin, vst3))
            if (auto* extras = vkhost::extrasOf (*state))
            {
                extras->setAttribute ("InterfaceSize", (double) scale);
                vkhost::ProductState::write (*plugin, *vst3, *state);
            }

        plugin->enableAllBuses();
        plugin->prepareToPlay (48000.0, 512);

        const auto tag = juce::String ("@") + juce::String (scale, scale == std::floor (scale) ? 0 : 2) + "x";
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            if (editor == nullptr)
            {
                std::cerr << "the plug-in opened no editor\n";
                return 1;
            }

            HostWindow window (*editor);
            settle (1000);

            if (options.playSeconds > 0.0)
                play (*plugin, options.playSeconds);

            const auto expectedWidth = juce::roundToInt (500.0f * scale), expectedHeight = juce::roundToInt (685.0f * scale);
            figure ("window" + tag + "_size", juce::String (window.getWidth()) + "x" + juce::String (window.getHeight()));
            if (window.getWidth() != expectedWidth || window.getHeight() != expectedHeight)
            {
                std::cerr << "the window opened at " << window.getWidth() << "x" << window.getHeight() << ", not "
                          << expectedWidth << "x" << expectedHeight << "\n";
                failed = true;
            }

            auto* peer = window.getPeer();
            const auto shot = peer != nullptr ? x11capture::grab ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle())
                                              : x11capture::Pixels();
            const auto file = options.output.getChildFile ("window" + tag + ".png");
            if (shot.width == 0 || ! writePng (shot, file))
            {
                std::cerr << "could not capture the window into " << file.getFullPathName() << "\n";
                return 1;
            }
            figure ("picture", file.getFullPathName());

            if (options.about)
            {
                // the logo's centre, in the window's design units
                const auto logo = window.getScreenPosition() + juce::Point<int> (juce::roundToInt (121.0f * scale), juce::roundToInt (35.0f * scale));
                if (! x11capture::clickAt (logo.x, logo.y))
                {
                    std::cerr << "the X server offers no XTest\n";
                    return 1;
                }
                settle (600);
                const auto aboutShot = x11capture::grab ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
                const auto aboutFile = options.output.getChildFile ("window-about" + tag + ".png");
                if (aboutShot.width == 0 || ! writePng (aboutShot, aboutFile))
                    return 1;
                const auto changed = countDifferentPixels (shot, aboutShot);
                figure ("about" + tag + "_changed_pixels", juce::String (changed));
                figure ("picture", aboutFile.getFullPathName());
                if (changed < shot.width * shot.height / 10)
                {
                    std::cerr << "a click on the logo did not open the About screen\n";
                    failed = true;
                }
            }

            if (options.resizeWidth > 0 && options.resizeHeight > 0)
            {
                // as some hosts do: the window takes a size the plug-in was never asked about
                window.setSize (options.resizeWidth, options.resizeHeight);
                editor->setSize (options.resizeWidth, options.resizeHeight);
                settle (800);
                const auto w = window.getWidth(), h = window.getHeight();
                figure ("host_resize" + tag + "_settled", juce::String (w) + "x" + juce::String (h));
                if (w < 250 || w > 1000 || h < 342 || h > 1370 || std::abs ((double) h - (double) w * 685.0 / 500.0) > 1.0)
                {
                    std::cerr << "after the host's resize the window stays at " << w << "x" << h << ", off its 500:685 ratio\n";
                    failed = true;
                }
                const auto resized = x11capture::grab ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
                const auto resizedFile = options.output.getChildFile ("window-host-resized" + tag + ".png");
                if (resized.width > 0 && writePng (resized, resizedFile))
                    figure ("picture", resizedFile.getFullPathName());
            }

            plugin->editorBeingDeleted (editor.get());
        }

        plugin->releaseResources();
    }

    return failed ? 1 : 0;
}
