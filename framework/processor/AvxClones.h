#pragma once

/** Marks a hot function for a second, AVX build of itself, picked once at load time where the
    processor has AVX (GCC's target_clones on x86-64 Linux).

    Only AVX is enabled in the clone, not FMA, so no multiply and add is ever fused: both copies
    round every operation alike and give the same samples bit for bit. The AVX copy gains from
    the three-operand instruction forms (fewer register moves in the lane code) and from eight
    floats a vector where loops vectorise. A build that targets AVX already, or another
    compiler, gets the one plain function; so does a build with VK_DISABLE_AVX_CLONES defined,
    which compares the two.
*/
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(__AVX__) \
     && ! defined(VK_DISABLE_AVX_CLONES)
 #define VK_AVX_CLONES __attribute__ ((target_clones ("avx", "default")))
#else
 #define VK_AVX_CLONES
#endif

/** Vector code is written once on vkdsp::Lanes (framework/processor/dsp/Lanes.h) inside a
    VK_AVX_CLONES function: the compiler makes the AVX form and the portable one from the same
    source, and no second form needs keeping in step with the first.

    Code that picks its lane width at run time (eight lanes where the AVX copy runs, four
    otherwise) asks processorHasAvx: once, while the library loads, so the audio thread only
    ever reads a flag (a function-local static would take a guard on its first call). */
namespace avxclones
{
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) \
     && ! defined(VK_DISABLE_AVX_CLONES)
inline const bool processorHasAvx = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
#else
inline constexpr bool processorHasAvx = false;
#endif
} // namespace avxclones
