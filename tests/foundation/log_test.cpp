#include <cstdarg>
#include <cstdio>
#include <string>

#include <tessel/lock.h>
#include <tessel/log.h>

#include "support/library_test.h"

namespace tessel::test {
namespace {

std::string printed;

void PrintingHook(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    printed = text;
}

class Log : public testing::Test {
protected:
    Log() {
        printed.clear();
        SetQMLog(PrintingHook);
        testing::internal::CaptureStderr();
    }
    ~Log() override { SetQMLog(nullptr); }

    static std::string DebugOutput() { return testing::internal::GetCapturedStderr(); }
};

TEST_F(Log, ThePrintingHookShowsPercentSignsAsTheyAre) {
    CA_Log("%s, %d%%", "%s%n", 100);
    EXPECT_EQ(printed, "%s%n, 100%");
    EXPECT_EQ(DebugOutput(), "%s%n, 100%");
}

TEST_F(Log, CutsMessagesAt511Characters) {
    // A number is cut in the same place as text, however long it is.
    CA_Log("%s", std::string(600, '%').c_str());
    EXPECT_EQ(printed, std::string(511, '%'));
    CA_Log("%s%600d", std::string(100, '%').c_str(), 7);
    EXPECT_EQ(printed, std::string(100, '%') + std::string(411, ' '));
    EXPECT_EQ(DebugOutput(), std::string(511, '%') + std::string(100, '%') + std::string(411, ' '));
}

TEST_F(Log, QMLogReachesOnlyTheHookWithArgumentsOfEveryKind) {
    CA_QMLog("%d %s %.1f %d %d %d %d %d", 1, "two", 3.5, 4, 5, 6, 7, 8);
    EXPECT_EQ(printed, "1 two 3.5 4 5 6 7 8");
    EXPECT_EQ(DebugOutput(), "");
}

#ifdef TESSEL_LOG_TAIL_JUMP
TEST_F(Log, QMLogPassesTheVeryFormatThatItGot) {
    static const char* received = nullptr;
    struct Hook {
        static void Keep(const char* format, ...) { received = format; }
    };
    SetQMLog(Hook::Keep);
    const char* const format = "%d";
    CA_QMLog(format, 1);
    EXPECT_EQ(received, format);
    DebugOutput();
}
#endif

TEST_F(Log, WithoutAHookOnlyTheDebugOutputIsWritten) {
    SetQMLog(nullptr);
    CA_Log("first");
    CA_QMLog("second");
    EXPECT_EQ(DebugOutput(), "first");
    EXPECT_EQ(printed, "");
}

TEST(LockThreads, LocksAreReentrantAndKeepThreadsApart) {
    CCA_MutexObject mutex;
    CA_CriticalSection section;
    int underMutex = 0;
    int underSection = 0;
    RunOnThreads([&](int) {
        for (int i = 0; i < 1000; ++i) {
            {
                const CCA_MutexLock lock(&mutex);
                mutex.Lock();
                mutex.Unlock();
                ++underMutex;
            }
            const CCA_MutexLock lock(&section);
            ++underSection;
        }
    });
    EXPECT_EQ(underMutex, 8000);
    EXPECT_EQ(underSection, 8000);
}

}  // namespace
}  // namespace tessel::test
