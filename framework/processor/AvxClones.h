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
