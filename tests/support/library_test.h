#pragma once

#include <functional>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tessel/context.h>
#include <tessel/string.h>

#include "support/counting_memory.h"

// Lets GoogleTest show strings in its messages.
void PrintTo(const CCA_String& text, std::ostream* out);
void PrintTo(const CCA_WString& text, std::ostream* out);

namespace tessel::test {

// Gives each test a context of its own over a counting memory manager, and fails the test when a
// block is left after the context is destroyed. That happens in the destructor, so a derived
// fixture's members are gone by then.
class LibraryTest : public testing::Test {
protected:
    LibraryTest();
    ~LibraryTest() override;

    static CCA_Context& Context() { return *CCA_Context::Get(); }

    // Destroys the context, if there is one, and checks for leaks.
    void DestroyContext();
    // The same, and creates a new one.
    void RestartContext();

    // Runs `road` with its first allocation failing, then its second, and so on until a run meets
    // no failure; each failure is tried alone and with all later allocations failing too. The road
    // tells whether it succeeded, and checks its own result when it did (after calling
    // memory.StopFailing(), if checking allocates). The last run must succeed. `prepare` runs
    // before each run, with nothing failing.
    void SweepAllocationFailures(const std::function<bool()>& road,
                                 const std::function<void()>& prepare = {});

    CountingMemory memory;
};

// Runs `work` on eight threads that start together, and waits for them. It gets the thread's index.
void RunOnThreads(const std::function<void(int)>& work);

}  // namespace tessel::test
