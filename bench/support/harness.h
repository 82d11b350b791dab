// Every benchmark measures the library against a yardstick in the same run, and has a bar for the
// ratio of the two. The harness supplies main(), with a live context.
#pragma once

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace tessel::bench {

// Prepares what it needs, then runs the usual `for (auto _ : state)` loop.
using Body = std::function<void(benchmark::State&)>;

// Each program defines this, and calls the two functions below from it. It must be cheap: inputs
// are made inside the bodies, so that a filtered run does not pay for the others.
void RegisterCases();

// Names are letters, digits, '_' and '/', and start with the program's: "zip/parse".

// A case that holds when the time of `ours` is at most `bar` times that of `yardstick`. For linear
// growth, let the yardstick do a tenth of the size ten times.
void Compare(const std::string& name, double bar, const Body& ours, const Body& yardstick);

// A case that holds when the work raises the resident memory by at most `barMegabytes` at its peak.
// `prepare` makes the inputs and returns the work.
void LimitMemory(const std::string& name, double barMegabytes,
                 std::function<std::function<void()>()> prepare);

// Stops the program when the work that is being measured has failed.
void Require(bool ok, const char* what);

}  // namespace tessel::bench
