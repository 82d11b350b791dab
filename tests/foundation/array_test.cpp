#include <climits>
#include <vector>

#include <tessel/array.h>
#include <tessel/binary_buf.h>

#include "foundation/buffer.h"
#include "support/fake_streams.h"
#include "support/library_test.h"

namespace tessel::test {
namespace {

using testing::ElementsAre;

using Array = LibraryTest;

TEST_F(Array, GrowsByItsStep) {
    const struct {
        int size, growBy, newSize, capacity;
    } cases[] = {
        {10, 0, 11, 14},          {10, 100, 11, 110}, {100, 0, 101, 112},
        {10000, 0, 10001, 11024}, {10, 0, 50, 50},
    };
    for (const auto& c : cases) {
        CCA_ArrayTemplate<int> source;
        source.SetSize(c.size, c.growBy);
        EXPECT_EQ(memory.LastRequestSize(), sizeof(int) * c.size);
        // The copy takes the step over.
        CCA_ArrayTemplate<int> array(source);
        array.SetSize(c.newSize);
        EXPECT_EQ(memory.LastRequestSize(), sizeof(int) * c.capacity);
    }
}

TEST_F(Array, ClearsSlotsThatComeBackAndFreesWhenEmptied) {
    CCA_ArrayTemplate<int> numbers;
    CCA_ObjArrayTemplate<CCA_String> strings;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(numbers.Add(i), i - 1);
        strings.Add(CCA_String('x', i));
    }
    for (const int size : {1, 3}) {
        numbers.SetSize(size);
        strings.SetSize(size);
    }
    numbers.SetAt(2, numbers.GetAt(0) + 4);
    EXPECT_THAT(std::vector(numbers.begin(), numbers.end()), ElementsAre(1, 0, 5));
    EXPECT_THAT(std::vector(strings.begin(), strings.end()), ElementsAre("x", "", ""));

    EXPECT_TRUE(numbers.SetSize(-5) && strings.SetSize(0));
    EXPECT_EQ(numbers.GetData(), nullptr);
    EXPECT_EQ(memory.LiveBlocks(), 0U);
}

TEST_F(Array, TakesItsOwnElementsAsArguments) {
    CCA_ObjArrayTemplate<CCA_String> array;
    array.Add("a");
    array.Add(array[0]);
    array.Add("b");
    array.Append(array);
    array.Copy(array);
    EXPECT_THAT(std::vector(array.begin(), array.end()), ElementsAre("a", "a", "b", "a", "a", "b"));
}

TEST_F(Array, IsUnchangedWhenItCannotGrow) {
    CCA_ArrayTemplate<double> array;
    CCA_ArrayTemplate<double> larger;
    array.Add(1.5);
    larger.SetSize(9);

    // Its bytes would wrap around to 8.
    EXPECT_FALSE(array.SetSize(0x2000'0001));
    memory.FailFrom();
    EXPECT_EQ(array.Add(2), -1);
    array.Append(larger);
    array = larger;
    EXPECT_THAT(std::vector(array.begin(), array.end()), ElementsAre(1.5));
}

using BinaryBuf = LibraryTest;

Bytes BytesOf(const CCA_BinaryBuf& buffer) {
    return {buffer.GetData(), buffer.GetData() + buffer.GetSize()};
}

TEST_F(BinaryBuf, AppendsValuesAndItself) {
    CCA_BinaryBuf buffer;
    buffer.AppendString("");
    buffer.AppendString(nullptr);
    buffer.AppendBuf(nullptr, 4);
    buffer.AppendString("ab");
    buffer.AppendBuf(buffer);
    EXPECT_EQ(memory.LastRequestSize(), 2U + 256);
    buffer.AppendByte(7);
    buffer.AppendInteger(1);
    buffer.AppendFloat(1);
    EXPECT_THAT(BytesOf(buffer), ElementsAre('a', 'b', 'a', 'b', 7, 1, 0, 0, 0, 0, 0, 0x80, 0x3F));

    buffer.SetSize(1);
    buffer.SetSize(3);
    EXPECT_THAT(BytesOf(buffer), ElementsAre('a', 0, 0));
}

TEST_F(BinaryBuf, TakeOverHandsOutABlockOfItsSize) {
    CCA_BinaryBuf buffer;
    EXPECT_EQ(buffer.TakeOver(), nullptr);
    buffer.AppendString("a");
    buffer.AppendString("bc");
    const auto block = Buffer<std::uint8_t>::Adopt(buffer.TakeOver(), 3);
    EXPECT_EQ(memory.LiveBytes(), 3U);
    EXPECT_EQ(block[2], 'c');
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0);
}

TEST_F(BinaryBuf, MovesWhenResizingFailsAndIsUnchangedWhenThatFailsToo) {
    CCA_BinaryBuf buffer;
    buffer.AppendString("a");
    buffer.AppendBuf(buffer.GetData(), INT_MAX);
    memory.FailFrom();
    buffer.AppendString("b");
    memory.FailOnce();
    buffer.AppendString("c");
    EXPECT_EQ(BytesOf(buffer), ToBytes("ac"));
}

}  // namespace
}  // namespace tessel::test
