#pragma once

/** How long the effect keeps sounding after its input stops, so that a host which stops calling
    a plug-in whose input has gone quiet never cuts an audible tail off.

    The tail is the plate's own ring plus the longer of its two feedback loops: the octave delays
    fall about 100 dB in eight passes whatever the decay, the echo repeats with a feedback of
    half the decay. Both loops run on beat-timed delays, so the tail grows as the tempo slows
    until the delays reach their longest times. The figure is the time for a full-scale input to
    fall below -100 dBFS, with a quarter in hand; every dB of gain into or out of the effect
    lengthens it by a dB's worth of decay. */
namespace chain
{
/** decay and size 0..1; secondsPerBeat of the host's tempo, or 0 when no tempo is known yet
    (then the slowest one is assumed); gainDb the sum of the input and output gains. */
double tailSeconds (float decay, float size, float secondsPerBeat, float gainDb) noexcept;
}
