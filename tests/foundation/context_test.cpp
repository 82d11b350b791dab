#include <clocale>

#include <tessel/context.h>
#include <tessel/memory.h>

#include "support/library_test.h"
#include "support/shell.h"

namespace tessel::test {
namespace {

TEST(Context, ExistsWithItsMemoryManagerFromCreateToDestroy) {
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(CCA_Context::Get(), nullptr);
        CCA_Context::Create();
        ASSERT_NE(CCA_Context::Get(), nullptr);
        EXPECT_NE(CA_GetMemoryMgr(), nullptr);

        CCA_Context::Destroy();
        CCA_Context::Destroy();
        EXPECT_EQ(CA_GetMemoryMgr(), nullptr);
    }
}

TEST(Context, MakesStringsFollowTheUsersLocale) {
    const DecimalCommaLocale locale;
    std::setlocale(LC_ALL, "C");
    CCA_Context::Create();
    {
        CCA_String text;
        text.Format("%.4f", 1.5);
        EXPECT_EQ(text, "1,5000");
        EXPECT_EQ(CCA_WString(u"2,5").GetFloat(), 2.5F);
    }
    CCA_Context::Destroy();
}

TEST(ImmediateTask, NeedsOnlyItsWorkImplemented) {
    struct Task : ICA_ImmediateTask {
        void Run() override { ++runs; }
        int runs = 0;
    } task;
    ICA_ImmediateTask& base = task;
    base.OnTaskBegin();
    base.Run();
    base.OnTaskEnd();
    EXPECT_EQ(task.runs, 1);
}

}  // namespace
}  // namespace tessel::test
