/*
 * Helpers shared by the GUI tests. A global gtest environment keeps JUCE's GUI side initialised
 * from the first test to the last. dispatchPendingMessages pumps the platform message queue. The
 * other helpers paint a component or a callback into a transparent ARGB image and count its pixels
 * by alpha or by colour.
 */
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace juce
{
    // JUCE's own dispatcher for one message of the platform queue.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    // Components, fonts and images need JUCE's GUI side to be up for the whole run.
    class GuiEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };

    // Registering at static initialisation makes gtest run SetUp before any test and TearDown
    // after all of them. gtest owns the environment, and the pointer is kept only so the call
    // runs.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment);
}

namespace guitest
{
    // With returnIfNoPendingMessages true, the dispatcher returns false once the queue is empty,
    // which ends the loop. The cap of 1000 ends it even if handlers keep posting new messages.
    void dispatchPendingMessages()
    {
        for (int i = 0; i < 1000; ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                break;
    }

    juce::Image snapshot (juce::Component& component)
    {
        // Each side is at least 1, so a zero-sized component still gives a valid image. The final
        // true clears it to transparent.
        juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    // Counts pixels whose alpha is strictly above the threshold. With a threshold of 0, any pixel
    // with nonzero alpha counts.
    int countOpaquePixels (const juce::Image& image, int alphaThreshold)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > alphaThreshold)
                    ++count;
        return count;
    }

    int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour wanted, int tolerance)
    {
        int count = 0;
        // Clipping to the image keeps getPixelAt inside its bounds, and an area wholly outside
        // gives 0.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Each channel, alpha included, must be within tolerance inclusive. With a
                // tolerance of 2 and a wanted red of 100, reds from 98 to 102 pass.
                if (std::abs (c.getRed() - wanted.getRed()) <= tolerance
                    && std::abs (c.getGreen() - wanted.getGreen()) <= tolerance
                    && std::abs (c.getBlue() - wanted.getBlue()) <= tolerance
                    && std::abs (c.getAlpha() - wanted.getAlpha()) <= tolerance)
                    ++count;
            }
        }
        return count;
    }

    bool isBlank (const juce::Image& image)
    {
        // Uses countOpaquePixels' default alpha threshold, so an image is blank when no pixel's
        // alpha exceeds it.
        return countOpaquePixels (image) == 0;
    }
}
