// The runs of the tests that narrow the set of loops must really run the narrower loops, or they
// would hold the widest ones to their formulas twice and the others never.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "graphics/vectorise.h"

namespace tessel::test {
namespace {

LoopSet WidestOfThisProcessor() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return LoopSet::kAvx2;
    if (__builtin_cpu_supports("sse4.1"))
        return LoopSet::kSse41;
#endif
    return LoopSet::kBaseline;
}

TEST(Loops, TheNamedSetRunsWhereTheProcessorHasIt) {
    const char* asked = std::getenv("TESSEL_LOOPS");
    const std::string name = asked ? asked : "";
    const LoopSet widest = WidestOfThisProcessor();
    const LoopSet named = name == "baseline" ? LoopSet::kBaseline
                          : name == "sse4.1" ? LoopSet::kSse41
                                             : widest;
    EXPECT_EQ(ChosenLoopSet(), std::min(named, widest)) << "TESSEL_LOOPS=" << name;
}

}  // namespace
}  // namespace tessel::test
