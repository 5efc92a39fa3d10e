#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

/** How the player walks the path. The numbers are the ones saved in the state's
    "ModDirection" attribute and held in OrvanEffectProcessor::modDirection. */
enum class PathDirection : int
{
    forward = 0,
    backward = 1,
    backAndForth = 2,
    loop = 3        // forward over the path closed back to its first point
};

/** What one cycle of the modulation rate covers; saved as "ModRateMode". */
enum class PathRateMode : int
{
    wholePath = 0,  // the whole path, at an even speed along its length
    onePoint = 1    // one link from a point to the next, however long it is
};

/** Turns stored numbers (saved states, the GUI's atomics) into modes. A direction out of
    0..3 walks forward. A rate mode other than 0 finds the pad's target link by link, as the
    mode selector shows it ("Link"); only 1 also makes the phase span the links and halves
    the bounce's step, so another value walks the first link. */
PathDirection pathDirectionFrom (int value) noexcept;
PathRateMode pathRateModeFrom (int value) noexcept;

/** Plays the pad's modulation path: a polyline of up to 16 points that the pad
    position follows, one cycle per modulation period, smoothed by a one-pole filter.

    The message thread stages a path (stage()); the audio thread takes it over at the start of
    a block (takeOverStagingPath(), a swap that never frees memory) and renders the pad's
    positions sample by sample (render()). Who may touch the staging side when is the owner's
    business: OrvanEffectProcessor hands it over with its modPathChanged flag.
*/
class ModPathPlayer
{
public:
    static constexpr int maxPoints = 16;

    //==============================================================================
    // Message thread.

    /** Reads the points "X0", "Y0", ... of the "size" stored in modData, closing the loop
        back to the first point if asked, up to maxPoints. */
    void stage (const juce::ValueTree& modData, bool closeLoop);

    int getStagingPointCount() const noexcept               { return stagingPointCount.load(); }
    juce::Point<float> getStagingPoint (int index) const noexcept;

    //==============================================================================
    // Audio thread.

    /** Sets the pad smoothing for the host rate and starts the cycle over. */
    void prepare (double hostSampleRate) noexcept;

    /** The staging path becomes the audio path. */
    void takeOverStagingPath() noexcept;

    /** Copies of the processor's modDirection and modRateMode, as stored. */
    void setModes (int modDirection, int modRateMode) noexcept;

    /** Whether the phase follows the host's song position this block (else it runs
        free), and the phase's range for the path and rate mode in force. Once a block. */
    void beginBlock (bool modPositionSync) noexcept;

    /** The host started playing: a free-running cycle starts over. */
    void transportStarted() noexcept;

    /** The phase step of a sample for a cycle of cycleSeconds. */
    void setCycleLength (float cycleSeconds, double hostSampleRate) noexcept;

    /** Puts a cycle that follows the song position where ppq places it. */
    void moveToSongPosition (double ppq, float beatsPerCycle) noexcept;

    /** Writes a pad position per sample; without a path to play (or while off) the
        pad rests at restingPad. Returns the last position. */
    juce::Point<float> render (float* padX, float* padY, int numSamples, bool playing,
                               juce::Point<float> restingPad) noexcept;

    float getModPhase() const noexcept                      { return modPhase; }
    float getPhaseLength() const noexcept                   { return phaseLength; }
    float getPhaseIncrement() const noexcept                { return phaseIncrement; }
    float getPadSmoothing() const noexcept                  { return padSmoothing; }

private:
    // Measures the segments of the path in force once per block; returns the whole length.
    float measurePath() noexcept;
    juce::Point<float> pointAlongPath (float distance) const noexcept;

    // Message thread while the owner's modPathChanged is down, the audio thread's while it is up.
    juce::Path stagingPath;
    std::array<juce::Point<float>, maxPoints> stagingPoints {};
    std::atomic<int> stagingPointCount { 0 };

    // Audio thread only, from here on.
    juce::Path audioPath;
    std::array<juce::Point<float>, maxPoints> audioPoints {};
    int audioPointCount = 1;
    std::array<float, maxPoints> segmentLengths {};

    int audioModDirection = 0;      // a PathDirection's number, as modDirection held it
    int audioModRateMode = 0;       // a PathRateMode's number, as modRateMode held it
    bool syncThisBlock = true;      // the block's copy of modPositionSync
    float modPhase = 0.0f, phaseLength = 1.0f, phaseIncrement = 0.0f;
    float padSmoothing = 0.01f;
    juce::Point<float> padPosition { 0.5f, 0.5f };  // y 1 at the top, as the pad counts
};
