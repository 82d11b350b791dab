#include <string>
#include <utility>
#include <vector>

#include <tessel/map.h>

#include "support/library_test.h"

namespace tessel::test {
namespace {

using testing::ElementsAre;

using Map = LibraryTest;
using NumberMap = CCA_MapTemplate<unsigned int, int>;

std::vector<unsigned int> Walk(const NumberMap& map) {
    std::vector<unsigned int> keys;
    for (const auto* node = map.GetFirstAssoc(); node; node = map.GetNextAssoc(node))
        keys.push_back(node->key);
    return keys;
}

TEST_F(Map, TableSizesAndHashesAreFixed) {
    const std::pair<int, int> sizes[] = {
        {-3, 17}, {17, 17}, {18, 37}, {100, 131}, {67108879, 67108879}, {100000000, 67108879}};
    for (const auto& [count, size] : sizes)
        EXPECT_EQ(CalcHashTableSize(count), size);

    EXPECT_EQ(HashKey(CCA_String()), 0U);
    EXPECT_EQ(HashKey(CCA_String("ab")), 3105U);
    EXPECT_EQ(HashKey(CCA_String("hello world")), 1794106052U);
    EXPECT_EQ(HashKey(CCA_String("a\xE4")), 97U * 31 - 28);
    EXPECT_EQ(HashKey(CCA_String("\xFF\xFF\xFF\xFF\xFF\xFF\x80\x7F")), 1635066015U);
    EXPECT_EQ(
        HashKey(CCA_String("Doc_0/\xE7\x89\x88\xFF\xFF\xFF\xFF\x80\x80\x80\x80\x7F\x7F\x7F\x7F"
                           "/Pages/Content.xml")),
        3445489992U);
    EXPECT_EQ(HashKey(CCA_WString(u"a\xFFE4")), 97U * 31 + 0xFFE4);
}

TEST_F(Map, WalksBucketsUpwardsAndEachFromItsNewestEntry) {
    NumberMap map;
    for (const unsigned int key : {5, 1, 18, 35})
        map[key] = 1;
    EXPECT_THAT(Walk(map), ElementsAre(35, 18, 1, 5));
    EXPECT_EQ(Walk(NumberMap(map)), Walk(map));
}

TEST_F(Map, GrowingRelinksTheOlderBlocksFirstAndTheNewestLast) {
    // All these keys share a bucket in the table of 37 that the 18th insertion makes.
    NumberMap map(6);
    for (unsigned int i = 0; i < 18; ++i)
        map[i * 37] = 1;
    std::vector<unsigned int> order = Walk(map);
    for (unsigned int& key : order)
        key /= 37;
    EXPECT_THAT(order, ElementsAre(17, 16, 15, 14, 13, 12, 5, 4, 3, 2, 1, 0, 11, 10, 9, 8, 7, 6));
}

TEST_F(Map, FindsLiveKeysAndNoRemovedOnesAcrossGrowth) {
    CCA_MapTemplate<CCA_String, CCA_String> map;
    const auto name = [](int i) { return CCA_String(std::to_string(i).c_str()); };
    for (int i = 0; i < 300; ++i) {
        map[name(i)] = name(-i);
        if (i % 3 == 2) {
            EXPECT_TRUE(map.RemoveKey(name(i - 1)));
        }
    }
    EXPECT_FALSE(map.RemoveKey(name(1)));
    EXPECT_EQ(map.GetCount(), 200);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(map.Lookup(name(i)), i % 3 == 1 ? CCA_String() : name(-i));
}

// "Aa", "BB" and "C#" hash alike, so keys that end in them share a hash and a bucket, and only
// their text tells them apart: in the map, in a copy of it, and after freed nodes were reused by
// keys of other lengths.
template <class String, class Text>
void TellsKeysOfOneHashApart() {
    const auto key = [](std::size_t length, const char* end) {
        Text text(length - 2, 'k');
        text.push_back(static_cast<typename Text::value_type>(end[0]));
        text.push_back(static_cast<typename Text::value_type>(end[1]));
        return String(text.c_str());
    };
    CCA_MapTemplate<String, int> map;
    for (std::size_t length = 2; length < 100; ++length)
        map[key(length, "Aa")] = 1;
    for (std::size_t length = 2; length < 100; length += 2)
        EXPECT_TRUE(map.RemoveKey(key(length, "Aa")));
    for (std::size_t length = 98; length >= 2; length -= 2)
        map[key(length, "BB")] = 2;
    const CCA_MapTemplate<String, int> copy(map);
    for (const auto* found : {&std::as_const(map), &copy}) {
        for (std::size_t length = 2; length < 100; ++length) {
            const bool odd = length % 2 == 1;
            EXPECT_EQ(found->Lookup(key(length, "Aa")), odd ? 1 : 0) << length;
            EXPECT_EQ(found->Lookup(key(length, "BB")), odd ? 0 : 2) << length;
            EXPECT_EQ(found->Lookup(key(length, "C#")), 0) << length;
        }
    }
}

TEST_F(Map, TellsKeysOfOneHashApartByTheirText) {
    TellsKeysOfOneHashApart<CCA_String, std::string>();
    TellsKeysOfOneHashApart<CCA_WString, std::u16string>();
}

TEST_F(Map, KeysThatCompareEqualAreOneKey) {
    // These share a hash and a length, and differ only after a zero byte, where the strings'
    // comparison stops.
    CCA_MapTemplate<CCA_String, int> map;
    map[CCA_String("x\0Aa", 4)] = 1;
    map[CCA_String("x\0BB", 4)] += 1;
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Lookup(CCA_String("x\0C#", 4)), 2);
}

TEST_F(Map, RemovingTheLastKeyFreesEverythingAndKeepsTheTableSize) {
    NumberMap map;
    map.InitHashTable(30, 0);
    EXPECT_EQ(memory.LiveBlocks(), 0U);
    map[1] = 1;
    map.RemoveKey(1);
    EXPECT_EQ(memory.LiveBlocks(), 0U);

    map[37] = map[20] = map[3] = 1;
    EXPECT_THAT(Walk(map), ElementsAre(37, 3, 20));
    map.InitHashTable(60);
    EXPECT_THAT(Walk(map), ElementsAre(3, 20, 37));
}

TEST_F(Map, HoldsExactlyTheKeysWhoseInsertionSucceeded) {
    SweepAllocationFailures([] {
        NumberMap map;
        bool complete = true;
        for (unsigned int key = 0; key < 40; ++key) {
            const int before = map.GetCount();
            map[key] = 7;
            EXPECT_EQ(map.Lookup(key), map.GetCount() > before ? 7 : 0);
            complete = complete && map.GetCount() > before;
        }
        const NumberMap copy(map);
        EXPECT_TRUE(copy.GetCount() == 0 || Walk(copy) == Walk(map));
        return complete && copy.GetCount() == 40;
    });
}

}  // namespace
}  // namespace tessel::test
