#pragma once

#include "framework/processor/dsp/Lanes.h"

/** What per-bin frequency-domain code needs from lanes beyond Lanes.h: a comparison's lanes as
    the bits of one integer, the larger of two lanes as the x86 max instruction picks it, and the
    square root.

    Each is written so that GCC emits one instruction a vector: a loop over the lanes of a
    mask goes through memory and a loop, and a select on a comparison stays three logic
    operations where the processor has a maximum.
*/
namespace vkdsp
{
/** Bit i set where lane i of the mask is true. */
template <typename T, int N>
VK_LANES_INLINE int laneBits (LaneMask<T, N> mask) noexcept
{
    static_assert (N <= 16);
#if defined(__GNUC__) && defined(__SSE__) && ! defined(__clang__)
    if constexpr (sizeof (T) == 4 && N % 4 == 0)
    {
        // Four lanes at a time: the 128-bit sign-mask instruction is there on every x86-64,
        // inside an AVX function too (where GCC joins the halves).
        typedef float Quarter __attribute__ ((vector_size (16)));
        int bits = 0;
        for (int quarter = 0; quarter < N / 4; ++quarter)
        {
            Quarter part;
            std::memcpy (&part, reinterpret_cast<const char*> (&mask.bits) + 16 * quarter, sizeof (part));
            bits |= __builtin_ia32_movmskps (part) << (4 * quarter);
        }
        return bits;
    }
    else
#endif
    {
        int bits = 0;
        for (int lane = 0; lane < N; ++lane)
            bits |= (mask.bits[lane] != 0 ? 1 : 0) << lane;
        return bits;
    }
}

/** Bits 0 to 3 set where lanes 4 q to 4 q + 3 of the mask are true: laneBits (mask) >> 4 q
    & 15, without joining and splitting the bits of the whole mask. */
template <int q, typename T, int N>
VK_LANES_INLINE int quarterLaneBits (LaneMask<T, N> mask) noexcept
{
    static_assert (N % 4 == 0 && q >= 0 && q < N / 4);
    if constexpr (N == 4)
        return laneBits (mask);
    else
    {
        using Quarter = LaneMask<T, 4>;
        typename Quarter::Bits part;
        std::memcpy (&part, reinterpret_cast<const char*> (&mask.bits) + sizeof (part) * q, sizeof (part));
        return laneBits (Quarter { part });
    }
}

/** Whether every lane of the mask is true, from its bits. */
template <typename T, int N>
VK_LANES_INLINE bool allLanesSet (LaneMask<T, N> mask) noexcept
{
    return laneBits (mask) == (1 << N) - 1;
}

/** a where a > b, else b, lane by lane: b where either is NaN or they are equal (so +0
    against -0 gives b). The choice of the x86 max instruction, which it compiles to. */
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> greaterOrSecond (Lanes<T, N> a, Lanes<T, N> b) noexcept
{
    return a.v > b.v ? a.v : b.v;
}

/** std::sqrt lane by lane (correctly rounded, so the same values as the scalar code). One
    vector square root where errno is off (-fno-math-errno), a call a lane otherwise. */
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> squareRoot (Lanes<T, N> x) noexcept
{
    Lanes<T, N> root;
    for (int lane = 0; lane < N; ++lane)
        root.v[lane] = std::sqrt (x.v[lane]);
    return root;
}
} // namespace vkdsp
