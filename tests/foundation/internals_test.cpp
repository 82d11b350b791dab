#include <climits>
#include <cmath>

#include "foundation/buffer.h"
#include "foundation/byte_cursor.h"
#include "foundation/checked.h"
#include "support/fake_streams.h"
#include "support/library_test.h"

namespace tessel::test {
namespace {

using Internals = LibraryTest;

TEST_F(Internals, ArithmeticNeverWraps) {
    EXPECT_EQ(CheckedAdd<int>(UINT_MAX, INT_MIN), INT_MAX);
    EXPECT_FALSE(CheckedAdd<int>(INT_MAX, 1) || CheckedMul<unsigned int>(-1, 1));
    EXPECT_FALSE(RangeFits(2, UINT64_MAX, 10));

    const std::pair<double, int> cases[] = {
        {-1.9, -1}, {3e9, INT_MAX}, {-INFINITY, INT_MIN}, {NAN, 0}};
    for (const auto& [value, saturated] : cases)
        EXPECT_EQ(SaturateToInt(value), saturated);
}

TEST_F(Internals, ABufferSurvivesAResizeThatFails) {
    EXPECT_FALSE(Buffer<int>::Allocate(-1) || Buffer<int>::Allocate(0x4000'0000));
    EXPECT_TRUE(Buffer<int>::Allocate(0));
    auto buffer = Buffer<int>::Zeroed(2);
    memory.FailOnce();
    EXPECT_FALSE(buffer.Resize(9));
    EXPECT_THAT(std::vector(buffer.begin(), buffer.end()), testing::ElementsAre(0, 0));
}

TEST_F(Internals, ACursorStaysFailedOnceItRunsOut) {
    Bytes bytes(7);
    ByteWriter writer(bytes);
    writer.U16(0x0201);
    writer.U32(0xFFFFFFFE);
    writer.U16(0x0909);
    EXPECT_FALSE(writer.Ok());
    EXPECT_EQ(bytes, Bytes({1, 2, 0xFE, 0xFF, 0xFF, 0xFF, 0}));

    ByteCursor cursor(bytes);
    EXPECT_EQ(cursor.U16(), 0x0201);
    EXPECT_EQ(cursor.I32(), -2);
    EXPECT_TRUE(cursor.Ok());
    EXPECT_EQ(cursor.U16(), 0);
    cursor.Seek(0);
    EXPECT_EQ(cursor.U8(), 0);
    EXPECT_FALSE(cursor.Ok());
}

}  // namespace
}  // namespace tessel::test
