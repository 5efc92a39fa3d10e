/*
 * Checks that LowMidCut designs a low shelf (500 Hz, Q 1, gain factor 0.67) and a peak (600 Hz, Q
 * 1, gain factor 0.75) for whatever rate it is prepared at. It also checks that it matches the
 * library's IIR filters, run shelf then peak on each channel, sample for sample, and that reset
 * leaves no ringing. expectCoefficients rebuilds the library designs from the same arguments and
 * compares them with the ones the cut holds.
 */
#include "effect/dsp/LowMidCut.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
void expectCoefficients (const LowMidCut& cut, double rate)
{
    const auto shelf = juce::IIRCoefficients::makeLowShelf (rate, 500.0, 1.0, 0.67f);
    const auto peak = juce::IIRCoefficients::makePeakFilter (rate, 600.0, 1.0, 0.75f);
    // Each design holds five normalised coefficients; exact equality rather than a tolerance makes
    // any change to the design arithmetic fail.
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (cut.getShelfCoefficients().coefficients[k], shelf.coefficients[k]) << k;
        EXPECT_EQ (cut.getPeakCoefficients().coefficients[k], peak.coefficients[k]) << k;
    }
}
} // namespace

// Preparing designs both cuts for the prepared rate; preparing again replaces them.
TEST (LowMidCut, PreparationDesignsTheCutsForTheRate)
{
    LowMidCut cut;
    // The rates rise then fall, so a design left over from 192 kHz would fail at 44.1 kHz.
    for (double rate : { 48000.0, 192000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        cut.prepare ({ rate, 64, 2 });
        expectCoefficients (cut, rate);
    }
}

// The same samples as juce::IIRFilter's shelf then peak on each channel, block after block,
// including the states snapped to zero at each block's end.
TEST (LowMidCut, MatchesTheLibraryFiltersBitForBit)
{
    constexpr double rate = 96000.0;
    LowMidCut cut;
    cut.prepare ({ rate, 512, 2 });

    // One filter per channel, as each keeps its own recursion state.
    std::array<juce::SingleThreadedIIRFilter, 2> shelves, peaks;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        shelves[ch].setCoefficients (juce::IIRCoefficients::makeLowShelf (rate, 500.0, 1.0, 0.67f));
        peaks[ch].setCoefficients (juce::IIRCoefficients::makePeakFilter (rate, 600.0, 1.0, 0.75f));
    }

    juce::Random random (3);
    juce::AudioBuffer<float> ours (2, 512), theirs (2, 512);
    // Short and uneven lengths check that the state carries across block edges; only the first
    // length samples are refilled and compared.
    for (int length : { 512, 1, 37, 300, 512, 5 })
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ours.setSample (ch, i, random.nextFloat() - 0.5f);
        theirs.makeCopyOf (ours);

        juce::dsp::AudioBlock<float> block (ours.getArrayOfWritePointers(), 2, (size_t) length);
        cut.process (block);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            shelves[ch].processSamples (theirs.getWritePointer ((int) ch), length);
            peaks[ch].processSamples (theirs.getWritePointer ((int) ch), length);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (ours.getSample (ch, i), theirs.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    }
}

// Reset (and preparing again) forgets the recursions: silence in, silence out.
TEST (LowMidCut, ResetClearsTheStates)
{
    LowMidCut cut;
    cut.prepare ({ 48000.0, 64, 2 });
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, -1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    cut.process (block);

    // Without this, the impulse's tail from the first block would ring into the silent block and
    // its magnitude would not be zero.
    cut.reset();
    buffer.clear();
    cut.process (block);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}
