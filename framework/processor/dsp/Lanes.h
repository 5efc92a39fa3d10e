#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

/** The one lane type of the vector code: a fixed number of floats, doubles or integers worked
    on together, every operation the IEEE operation of the scalar code lane by lane.

    Built on the compiler's own vector types (GCC and Clang vector extensions) rather than on
    intrinsics, so one template serves every target: a plain x86-64 build gets SSE2, the AVX
    copy of a function marked VK_AVX_CLONES gets AVX (eight floats or four doubles a register)
    from the very same source, and a target without vectors gets scalar code. No fused
    multiply-add is ever formed (the targets have none), so every build rounds alike.

    The native vector is always wrapped in the struct: a bare 32-byte vector passed by value
    outside an AVX function changes the calling convention, a struct does not. Everything here
    is forced inline, so the wrapper costs nothing.
*/
#if defined(__GNUC__)
 #define VK_LANES_INLINE __attribute__ ((always_inline)) inline
#else
 #define VK_LANES_INLINE inline
#endif

namespace vkdsp
{
namespace detail
{
template <typename T> struct MaskElement;
template <> struct MaskElement<float>         { using type = std::int32_t; };
template <> struct MaskElement<double>        { using type = std::int64_t; };
template <> struct MaskElement<std::int32_t>  { using type = std::int32_t; };
template <> struct MaskElement<std::int64_t>  { using type = std::int64_t; };

// GCC drops a vector attribute applied to a dependent type, so each shape is spelt out.
template <typename T, int N> struct Native;
#define VK_LANES_NATIVE(T, N) \
    template <> struct Native<T, N> { typedef T type __attribute__ ((vector_size (sizeof (T) * N))); };
VK_LANES_NATIVE (float, 2)
VK_LANES_NATIVE (float, 4)
VK_LANES_NATIVE (float, 8)
VK_LANES_NATIVE (float, 16)
VK_LANES_NATIVE (double, 2)
VK_LANES_NATIVE (double, 4)
VK_LANES_NATIVE (double, 8)
VK_LANES_NATIVE (std::int32_t, 2)
VK_LANES_NATIVE (std::int32_t, 4)
VK_LANES_NATIVE (std::int32_t, 8)
VK_LANES_NATIVE (std::int32_t, 16)
VK_LANES_NATIVE (std::int64_t, 2)
VK_LANES_NATIVE (std::int64_t, 4)
VK_LANES_NATIVE (std::int64_t, 8)
#undef VK_LANES_NATIVE
} // namespace detail

template <typename T, int N> struct LaneMask;

template <typename T, int N>
struct Lanes
{
    using Element = T;
    using Native = typename detail::Native<T, N>::type;
    static constexpr int size = N;

    Native v;

    // Trivial, so arrays of lanes cost nothing until written; `Lanes x {}` is all zeros.
    Lanes() = default;
    VK_LANES_INLINE Lanes (const Native& native) noexcept : v (native) {}
    /** Every lane the same value (copied, never computed: a denormal stays one). */
    VK_LANES_INLINE Lanes (T all) noexcept : Lanes (all, std::make_index_sequence<(size_t) N>()) {}

    /** One value a lane, in lane order. */
    template <typename... Rest, typename = std::enable_if_t<sizeof...(Rest) + 2 == (size_t) N>>
    VK_LANES_INLINE Lanes (T first, T second, Rest... rest) noexcept : v { first, second, (T) rest... } {}

    VK_LANES_INLINE static Lanes load (const T* source) noexcept
    {
        Native n;
        std::memcpy (&n, source, sizeof (n));
        return n;
    }

    VK_LANES_INLINE void store (T* destination) const noexcept   { std::memcpy (destination, &v, sizeof (v)); }

    VK_LANES_INLINE T operator[] (int lane) const noexcept        { return v[lane]; }
    VK_LANES_INLINE void set (int lane, T value) noexcept          { v[lane] = value; }

    template <size_t... lane>
    VK_LANES_INLINE Lanes (T all, std::index_sequence<lane...>) noexcept : v { ((void) lane, all)... } {}

    VK_LANES_INLINE friend Lanes operator+ (Lanes a, Lanes b) noexcept { return a.v + b.v; }
    VK_LANES_INLINE friend Lanes operator- (Lanes a, Lanes b) noexcept { return a.v - b.v; }
    VK_LANES_INLINE friend Lanes operator* (Lanes a, Lanes b) noexcept { return a.v * b.v; }
    VK_LANES_INLINE friend Lanes operator/ (Lanes a, Lanes b) noexcept { return a.v / b.v; }
    /** Negation flips the sign of a zero too, as the scalar negation does. */
    VK_LANES_INLINE friend Lanes operator- (Lanes a) noexcept          { return -a.v; }

    VK_LANES_INLINE Lanes& operator+= (Lanes b) noexcept { v += b.v; return *this; }
    VK_LANES_INLINE Lanes& operator-= (Lanes b) noexcept { v -= b.v; return *this; }
    VK_LANES_INLINE Lanes& operator*= (Lanes b) noexcept { v *= b.v; return *this; }

    // Comparisons are the ordered ones of the scalar code: false in a lane holding NaN.
    VK_LANES_INLINE friend LaneMask<T, N> operator<  (Lanes a, Lanes b) noexcept { return { a.v <  b.v }; }
    VK_LANES_INLINE friend LaneMask<T, N> operator<= (Lanes a, Lanes b) noexcept { return { a.v <= b.v }; }
    VK_LANES_INLINE friend LaneMask<T, N> operator>  (Lanes a, Lanes b) noexcept { return { a.v >  b.v }; }
    VK_LANES_INLINE friend LaneMask<T, N> operator>= (Lanes a, Lanes b) noexcept { return { a.v >= b.v }; }
};

/** Per-lane truth values from a comparison: every bit of a lane set, or none. */
template <typename T, int N>
struct LaneMask
{
    using Bits = typename detail::Native<typename detail::MaskElement<T>::type, N>::type;
    Bits bits;

    VK_LANES_INLINE friend LaneMask operator& (LaneMask a, LaneMask b) noexcept { return { a.bits & b.bits }; }
    VK_LANES_INLINE friend LaneMask operator| (LaneMask a, LaneMask b) noexcept { return { a.bits | b.bits }; }
    VK_LANES_INLINE LaneMask operator~() const noexcept                        { return { ~bits }; }

    VK_LANES_INLINE bool any() const noexcept
    {
        for (int lane = 0; lane < N; ++lane)
            if (bits[lane] != 0)
                return true;
        return false;
    }

    VK_LANES_INLINE bool all() const noexcept
    {
        for (int lane = 0; lane < N; ++lane)
            if (bits[lane] == 0)
                return false;
        return true;
    }

    /** A mask from one truth value a lane, in lane order. */
    template <typename... Flags>
    VK_LANES_INLINE static LaneMask of (Flags... flags) noexcept
    {
        static_assert (sizeof...(Flags) == (size_t) N);
        return { Bits { (flags ? -1 : 0)... } };
    }
};

/** Types that lanes of T are made of and convert between, so that kernels can be written
    once for a plain number and for lanes of it. */
template <typename V> struct LaneTraits                { using Element = V; static constexpr int size = 1; };
template <typename T, int N> struct LaneTraits<Lanes<T, N>> { using Element = T; static constexpr int size = N; };

//==============================================================================
// The operations a kernel needs beyond arithmetic, each for plain numbers and for lanes.

/** ifTrue where the condition holds, else ifFalse: for lanes, lane by lane. */
template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
VK_LANES_INLINE T select (bool condition, T ifTrue, T ifFalse) noexcept { return condition ? ifTrue : ifFalse; }

template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> select (LaneMask<T, N> mask, Lanes<T, N> ifTrue, Lanes<T, N> ifFalse) noexcept
{
    using Bits = typename LaneMask<T, N>::Bits;
    const auto chosen = (mask.bits & (Bits) ifTrue.v) | (~mask.bits & (Bits) ifFalse.v);
    return (typename Lanes<T, N>::Native) chosen;
}

VK_LANES_INLINE bool anyLane (bool condition) noexcept                { return condition; }
template <typename T, int N>
VK_LANES_INLINE bool anyLane (LaneMask<T, N> mask) noexcept          { return mask.any(); }

/** std::min and std::max lane by lane, with their very choice: min (a, b) is b only where
    b < a, max (a, b) is b only where a < b. */
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> min (Lanes<T, N> a, Lanes<T, N> b) noexcept { return select (b < a, b, a); }
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> max (Lanes<T, N> a, Lanes<T, N> b) noexcept { return select (a < b, b, a); }
template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
VK_LANES_INLINE T min (T a, T b) noexcept { return b < a ? b : a; }
template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
VK_LANES_INLINE T max (T a, T b) noexcept { return a < b ? b : a; }

/** |x| lane by lane: the sign bit cleared, as std::abs does. */
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> abs (Lanes<T, N> x) noexcept
{
    using Bits = typename LaneMask<T, N>::Bits;
    const auto signBits = (Bits) Lanes<T, N> (T (-0.0)).v;
    return (typename Lanes<T, N>::Native) (~signBits & (Bits) x.v);
}
template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
VK_LANES_INLINE T abs (T x) noexcept { return std::abs (x); }

/** std::copysign lane by lane: the magnitude of the first, the sign bit of the second. */
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> copySign (Lanes<T, N> magnitude, Lanes<T, N> sign) noexcept
{
    using Bits = typename LaneMask<T, N>::Bits;
    const auto signBits = (Bits) Lanes<T, N> (T (-0.0)).v;
    return (typename Lanes<T, N>::Native) ((~signBits & (Bits) magnitude.v) | (signBits & (Bits) sign.v));
}

/** A non-negative magnitude given the sign of `sign`, lane by lane: std::copysign where the
    magnitude's sign bit is clear, one operation cheaper. */
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> withSignOf (Lanes<T, N> nonNegative, Lanes<T, N> sign) noexcept
{
    using Bits = typename LaneMask<T, N>::Bits;
    const auto signBits = (Bits) Lanes<T, N> (T (-0.0)).v;
    return (typename Lanes<T, N>::Native) ((Bits) nonNegative.v | (signBits & (Bits) sign.v));
}

/** Each lane converted as a static_cast converts one value (towards zero into integers). */
template <typename To, typename From, int N>
VK_LANES_INLINE Lanes<To, N> convert (Lanes<From, N> x) noexcept
{
    return __builtin_convertvector (x.v, typename Lanes<To, N>::Native);
}

/** Lanes picked from the two by index (0 .. N - 1 from the first, N .. 2N - 1 from the second),
    as many as indices are given. */
template <int... indices, typename T, int N>
VK_LANES_INLINE Lanes<T, (int) sizeof...(indices)> shuffle (Lanes<T, N> a, Lanes<T, N> b) noexcept
{
    return __builtin_shufflevector (a.v, b.v, indices...);
}

/** JUCE's snapToZero lane by lane: anything within 1e-8 of zero (and NaN) becomes zero. */
template <typename T, int N>
VK_LANES_INLINE Lanes<T, N> snapToZero (Lanes<T, N> x) noexcept
{
    return select (abs (x) > Lanes<T, N> (T (1.0e-8f)), x, Lanes<T, N> {});
}
template <typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
VK_LANES_INLINE T snapToZero (T x) noexcept { return (x < T (-1.0e-8f) || x > T (1.0e-8f)) ? x : T (0); }
/** Four rows of four turned into four columns: lane j of row i becomes lane i of row j. */
template <typename T>
VK_LANES_INLINE void transpose (Lanes<T, 4>& r0, Lanes<T, 4>& r1, Lanes<T, 4>& r2, Lanes<T, 4>& r3) noexcept
{
    const auto t0 = shuffle<0, 4, 1, 5> (r0, r1), t1 = shuffle<0, 4, 1, 5> (r2, r3);
    const auto t2 = shuffle<2, 6, 3, 7> (r0, r1), t3 = shuffle<2, 6, 3, 7> (r2, r3);
    r0 = shuffle<0, 1, 4, 5> (t0, t1);
    r1 = shuffle<2, 3, 6, 7> (t0, t1);
    r2 = shuffle<0, 1, 4, 5> (t2, t3);
    r3 = shuffle<2, 3, 6, 7> (t2, t3);
}
} // namespace vkdsp
