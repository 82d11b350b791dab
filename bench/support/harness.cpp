/*
 * Runs the cases that a benchmark program registers and prints the results beside their bars.
 * Before a case runs, main creates the library context and calls RegisterCases, whose calls to
 * Compare and LimitMemory fill two lists. RunCases then filters both by name: timed cases go
 * through the benchmark library in one run, and BestTimes collects the figures that PrintTimes
 * turns into ratios. Memory cases follow one by one, as they read figures of the whole process. A
 * missed bar is only printed, while a failed Require aborts.
 */
#include "support/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <vector>

#include <malloc.h>

#include <tessel/context.h>

namespace tessel::bench {
namespace {

constexpr int kRepetitions = 7;
constexpr double kSecondsPerRepetition = 0.1;

struct TimeCase {
    std::string name;
    double bar;
};

struct MemoryCase {
    std::string name;
    double bar;
    // Called before the baseline is read, so the inputs it makes do not count; only the function
    // it returns is measured.
    std::function<std::function<void()>()> prepare;
};

std::vector<TimeCase> timeCases;
std::vector<MemoryCase> memoryCases;

// Keeps each benchmark's best repetition, which is the one that the machine disturbed least.
class BestTimes : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Require(!run.error_occurred, run.error_message.c_str());
            // Repetitions also yield aggregates such as mean and median, which are not times of a
            // single repetition.
            if (run.run_type != Run::RT_Iteration)
                continue;
            // The accumulated time covers all iterations: 0.12 s over 60 of them gives 0.002 s.
            const double time = run.real_accumulated_time / static_cast<double>(run.iterations);
            // The first repetition inserts its own time and later ones get the stored value back,
            // so the minimum needs no starting value. The function name lacks the suffixes for
            // minimum time and real time, so PrintTimes can look it up by the registered name.
            double& best = seconds.try_emplace(run.run_name.function_name, time).first->second;
            best = std::min(best, time);
        }
    }

    std::map<std::string, double> seconds;
};

void Register(const std::string& name, const Body& body) {
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->MinTime(kSecondsPerRepetition)
        ->Repetitions(kRepetitions)
        ->UseRealTime();
}

std::string Duration(double seconds) {
    const char* const units[] = {"s", "ms", "us", "ns"};
    std::size_t unit = 0;
    // 0.0025 becomes 2.5 ms. Nanoseconds are the last unit, so smaller values stay fractions of
    // one.
    for (; seconds < 1 && unit + 1 < std::size(units); ++unit)
        seconds *= 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", seconds, units[unit]);
    return text;
}

const char* Verdict(double value, double bar) {
    return value <= bar ? "ok" : "MISSED";
}

void PrintTimes(const BestTimes& times) {
    for (const auto& [name, bar] : timeCases) {
        const auto ours = times.seconds.find(name + "/ours");
        const auto yardstick = times.seconds.find(name + "/yardstick");
        if (ours == times.seconds.end() || yardstick == times.seconds.end())
            continue;
        const double ratio = ours->second / yardstick->second;
        std::printf("%-44s ours %9s  yardstick %9s  ratio %5.2f  bar %5.2f  %s\n", name.c_str(),
                    Duration(ours->second).c_str(), Duration(yardstick->second).c_str(), ratio, bar,
                    Verdict(ratio, bar));
    }
}

double StatusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word && word != field) {
    }
    double kilobytes = 0;
    // If the field was not found, the stream is at its end and this extraction fails too.
    Require(static_cast<bool>(status >> kilobytes), "reading the process status");
    return kilobytes / 1024;
}

void MeasureMemory(const MemoryCase& memoryCase) {
    const auto work = memoryCase.prepare();
    // Free heap pages left in the baseline could be reused by the work without showing up as
    // growth.
    malloc_trim(0);
    // Without this the peak could still be that of the preparation or of an earlier case.
    Require(static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush),
            "resetting the peak of resident memory");
    const double before = StatusMegabytes("VmRSS:");
    work();
    const double peak = StatusMegabytes("VmHWM:") - before;
    std::printf("%-44s peak %6.1f MB  bar %6.1f MB  %s\n", memoryCase.name.c_str(), peak,
                memoryCase.bar, Verdict(peak, memoryCase.bar));
}

void RunCases(const std::regex& filter) {
    std::string selection;
    for (const TimeCase& timeCase : timeCases) {
        // Two cases give "^zip/a/|^zip/b/". The closing slash keeps "zip/parse" from also
        // selecting "zip/parse_is_linear".
        if (std::regex_search(timeCase.name, filter))
            selection += (selection.empty() ? "^" : "|^") + timeCase.name + "/";
    }
    // An empty pattern would make the benchmark library run everything.
    if (!selection.empty()) {
        BestTimes times;
        benchmark::RunSpecifiedBenchmarks(&times, selection);
        PrintTimes(times);
    }
    for (const MemoryCase& memoryCase : memoryCases) {
        if (std::regex_search(memoryCase.name, filter))
            MeasureMemory(memoryCase);
    }
}

}  // namespace

void Compare(const std::string& name, double bar, const Body& ours, const Body& yardstick) {
    timeCases.push_back({name, bar});
    Register(name + "/ours", ours);
    Register(name + "/yardstick", yardstick);
}

void LimitMemory(const std::string& name, double barMegabytes,
                 std::function<std::function<void()>()> prepare) {
    memoryCases.push_back({name, barMegabytes, std::move(prepare)});
}

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::abort();
    }
}

}  // namespace tessel::bench

// The one argument is a regular expression that picks cases by name.
int main(int argc, char** argv) {
    // Interleaving lets a slow spell of the machine hit both sides of a ratio alike.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char* options[] = {argv[0], interleave};
    int optionCount = std::size(options);
    benchmark::Initialize(&optionCount, options);

    CCA_Context::Create();
    tessel::bench::RegisterCases();
    tessel::bench::RunCases(std::regex(argc > 1 ? argv[1] : ""));
    // The registered bodies and prepare functions go, with what they captured, while the context
    // still exists.
    benchmark::ClearRegisteredBenchmarks();
    tessel::bench::memoryCases.clear();
    CCA_Context::Destroy();
}
