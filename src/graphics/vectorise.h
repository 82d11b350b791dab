// Loops that are compiled once for every processor and once more for each wider set of vector
// instructions that is common enough to be worth it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tessel {

// The sets of instructions that the loops are built for, from the narrowest.
enum class LoopSet {
    kBaseline,  // every processor of the architecture: SSE2 on x86-64, NEON on arm64
    kSse41,     // x86-64 from about 2008 on
    kAvx2,      // x86-64 from about 2013 on
};

// The widest set that this processor runs. The environment variable TESSEL_LOOPS, read once, can
// narrow it to "baseline" or "sse4.1", so that the tests and the benchmarks reach every set on one
// machine; all sets give the same results to the bit.
LoopSet ChosenLoopSet();

// The set that a loop is compiled for, handed to loops that are written with vector types.
template <LoopSet kSet>
using LoopSetTag = std::integral_constant<LoopSet, kSet>;

// The bytes of the widest vectors of a set.
constexpr std::size_t VectorBytes(LoopSet set) {
    return set == LoopSet::kAvx2 ? 32 : 16;
}

// The vector types of a width in bytes, for loops written with the compiler's vectors.
template <std::size_t kBytes>
struct VectorTypes;

#define TESSEL_VECTOR_TYPES(bytes)                                                         \
    template <>                                                                            \
    struct VectorTypes<bytes> {                                                            \
        using Words = std::uint32_t __attribute__((vector_size(bytes)));                   \
        using Ints = std::int32_t __attribute__((vector_size(bytes)));                     \
        using Floats = float __attribute__((vector_size(bytes)));                          \
        using Shorts = std::uint16_t __attribute__((vector_size(bytes)));                  \
        using Wides = std::uint64_t __attribute__((vector_size(bytes)));                   \
        /* The bytes that widen into one block of words, and the words of half a block. */ \
        using WordBytes =                                                                  \
            std::uint8_t __attribute__((vector_size(bytes / sizeof(std::uint32_t))));      \
        using HalfWords = std::uint32_t __attribute__((vector_size(bytes / 2)));           \
    }
TESSEL_VECTOR_TYPES(16);
TESSEL_VECTOR_TYPES(32);
#undef TESSEL_VECTOR_TYPES

// work(LoopSetTag<kSet>()) where the work takes it, work() otherwise.
template <LoopSet kSet, class Work>
void CallForSet(Work& work) {
    if constexpr (std::is_invocable_v<Work&, LoopSetTag<kSet>>)
        work(LoopSetTag<kSet>());
    else
        work();
}

// `flatten` pulls the work and all that it calls into the function, and so under its instruction
// set. Unlike `target_clones` this suits templates, and needs no help from the loader.
template <class Work>
[[gnu::flatten]] void RunWithBaseline(Work work) {
    CallForSet<LoopSet::kBaseline>(work);
}

#if defined(__x86_64__)
template <class Work>
[[gnu::flatten, gnu::target("sse4.1")]] void RunWithSse41(Work work) {
    CallForSet<LoopSet::kSse41>(work);
}

template <class Work>
[[gnu::flatten, gnu::target("avx2")]] void RunWithAvx2(Work work) {
    CallForSet<LoopSet::kAvx2>(work);
}
#endif

// Runs `work` as compiled for this processor, with the tag of the set if it takes one. It
// should capture by value: the compiler must assume
// that any byte stored changes what a reference leads to, and then gives up on vectors.
template <class Work>
void RunVectorised(Work work) {
#if defined(__x86_64__)
    switch (ChosenLoopSet()) {
        case LoopSet::kAvx2:
            return RunWithAvx2(work);
        case LoopSet::kSse41:
            return RunWithSse41(work);
        case LoopSet::kBaseline:
            break;
    }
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
