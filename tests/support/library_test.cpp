/*
 * The fixture's constructor and destructor share their teardown with tests that restart the
 * context midway, so each context ends in the same leak check. Counting memory is installed
 * straight after a context is created.
 */
#include "support/library_test.h"

#include <latch>
#include <string>
#include <thread>
#include <vector>

void PrintTo(const CCA_String& text, std::ostream* out) {
    *out << testing::PrintToString(std::string(text, static_cast<std::size_t>(text.GetLength())));
}

void PrintTo(const CCA_WString& text, std::ostream* out) {
    *out << testing::PrintToString(
        std::u16string(text, static_cast<std::size_t>(text.GetLength())));
}

namespace tessel::test {

LibraryTest::LibraryTest() {
    RestartContext();
}

LibraryTest::~LibraryTest() {
    DestroyContext();
}

void LibraryTest::RestartContext() {
    DestroyContext();
    CCA_Context::Create();
    memory.Install();
}

void LibraryTest::DestroyContext() {
    memory.StopFailing();
    CCA_Context::Destroy();
    EXPECT_EQ(memory.LiveBlocks(), 0U) << memory.LiveBytes() << " bytes have leaked";
}

void LibraryTest::SweepAllocationFailures(const std::function<bool()>& road,
                                          const std::function<void()>& prepare) {
    SweepFailures([&](FailurePlan plan) {
        if (prepare)
            prepare();
        plan.ApplyTo(memory);
        // Braced initialisers are evaluated left to right, so the road has finished before
        // StopFailing() ends the failures and gives the outcome's second value.
        return RunOutcome{road(), memory.StopFailing()};
    });
}

void RunOnThreads(const std::function<void(int)>& work) {
    constexpr int kThreadCount = 8;
    std::latch start(kThreadCount);
    // Declared after the latch, so the threads are joined before the latch they refer to is
    // destroyed.
    std::vector<std::jthread> threads;
    for (int index = 0; index < kThreadCount; ++index) {
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            work(index);
        });
    }
}

}  // namespace tessel::test
