// Loops that are compiled once for every processor and once more for those with wide vectors.
#pragma once

#include <cstddef>

namespace tessel {

// Whether the wide loops may run where the processor has them. The tests turn them off to hold the
// loops for every processor to the same formulas.
inline bool g_wideVectorsAllowed = true;

// `flatten` pulls the work and all that it calls into the function, and so under its instruction
// set. Unlike `target_clones` this suits templates, and needs no help from the loader.
template <class Work>
[[gnu::flatten]] void RunWithBaseline(Work work) {
    work();
}

#if defined(__x86_64__)
template <class Work>
[[gnu::flatten, gnu::target("avx2")]] void RunWithAvx2(Work work) {
    work();
}
#endif

// Runs `work` as compiled for this processor. It should capture by value: the compiler must assume
// that any byte stored changes what a reference leads to, and then gives up on vectors.
template <class Work>
void RunVectorised(Work work) {
#if defined(__x86_64__)
    if (g_wideVectorsAllowed && __builtin_cpu_supports("avx2"))
        return RunWithAvx2(work);
#endif
    RunWithBaseline(work);
}

// Calls step(0) to step(count - 1) in such a loop.
template <class Step>
void ForEachIndex(std::ptrdiff_t count, Step step) {
    RunVectorised([=] {
        for (std::ptrdiff_t i = 0; i < count; ++i)
            step(i);
    });
}

}  // namespace tessel
