/*
 * Picks the instruction set for the vectorised loops, from what the processor supports and an
 * optional environment variable, and keeps that choice.
 */
#include "graphics/vectorise.h"

#include <cstring>

#include "platform/system.h"

namespace tessel {

namespace {

LoopSet WidestSupported() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return LoopSet::kAvx2;
    if (__builtin_cpu_supports("sse4.1"))
        return LoopSet::kSse41;
#endif
    return LoopSet::kBaseline;
}

LoopSet Choose() {
    const LoopSet widest = WidestSupported();
    const char* name = platform::GetEnvironment("TESSEL_LOOPS");
    if (name == nullptr)
        return widest;
    LoopSet asked = widest;
    if (std::strcmp(name, "baseline") == 0)
        asked = LoopSet::kBaseline;
    else if (std::strcmp(name, "sse4.1") == 0)
        asked = LoopSet::kSse41;
    // Relies on the enum's order from narrowest to widest. Asking for "sse4.1" on a baseline
    // processor gives baseline, and an unknown name keeps the widest.
    return asked < widest ? asked : widest;
}

}  // namespace

LoopSet ChosenLoopSet() {
    static const LoopSet chosen = Choose();
    return chosen;
}

}  // namespace tessel
