#include "font/face_cache.h"
#include "font_fixture.h"

namespace tessel::test {
namespace {

using FontMgr = LibraryTest;

TEST_F(FontMgr, OpensEachFaceOfAFileOnceAndKeepsIt) {
    CCA_FontMgr manager;
    ICA_StreamReader* reader = ICA_StreamReader::CreateFileStreamReader(kChinese);
    CCA_FaceCache* first = manager.NewFontFace("key", reader, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.RetrieveFontFace("key", 1), nullptr);
    EXPECT_EQ(manager.RetrieveFontFace("other", 0), nullptr);

    // The key alone names the file, so these bytes are never looked at.
    EXPECT_EQ(manager.NewFontFace("key", NewReader({1, 2, 3}), 0), first);
    EXPECT_EQ(first->References(), 2);
    manager.ReturnFontFace(first);
    manager.ReturnFontFace(first);
    EXPECT_EQ(manager.RetrieveFontFace("key", 0), first);
    EXPECT_EQ(first->References(), 1);

    const CCA_FaceCache* second = manager.NewFontFace("key", reader, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Ask(&ICA_FontEngine::GetFamilyName), "WenQuanYi Micro Hei Mono");
    EXPECT_EQ(&second->File().Reader(), reader);
    EXPECT_GT(reader->GetSize(), 0U);
}

TEST_F(FontMgr, LeavesTheReaderWithTheCallerWhenTheFaceDoesNotOpen) {
    CCA_FontMgr manager;
    FakeReader rubbish(RandomBytes(100));
    EXPECT_EQ(manager.NewFontFace("key", &rubbish, 0), nullptr);
    EXPECT_EQ(manager.NewFontFace("key", nullptr, 0), nullptr);
    EXPECT_NE(manager.NewFontFace("key", NewReader(ReadFile(kSans)), 0), nullptr);
    EXPECT_EQ(manager.NewFontFace("key", &rubbish, 3), nullptr);
}

TEST_F(FontMgr, GivesTheFileBehindAFont) {
    const CCA_FontMgr& manager = *Context().GetFontMgr();
    CCA_Font font;
    EXPECT_EQ(manager.GetFontDataFromFont(nullptr), nullptr);
    EXPECT_EQ(manager.GetFontDataFromFont(&font), nullptr);
    ICA_StreamReader* reader = NewReader(BitmapFont("Dots"));
    ASSERT_TRUE(font.LoadFromStream(reader, 1));
    EXPECT_EQ(manager.GetFontDataFromFont(&font), reader);
}

TEST(FontSignature, SumsSevenEqualRunsOfWordsAndTheRest) {
    using Sums = std::array<std::uint32_t, 8>;
    const std::uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFFFFFFFF, 3};
    const std::pair<int, Sums> cases[] = {
        {-1, {}},
        {3, {}},
        {27, {0, 0, 0, 0, 0, 0, 0, 21}},
        {30, {1, 2, 3, 4, 5, 6, 7, 0}},
        {64, {3, 7, 11, 15, 19, 23, 27, 2}},
    };
    for (const auto& [size, expected] : cases) {
        Sums sums = {9, 9, 9, 9, 9, 9, 9, 9};
        CA_ComputeFontSignature(reinterpret_cast<const unsigned char*>(words), size,
                                reinterpret_cast<unsigned char*>(sums.data()));
        EXPECT_EQ(sums, expected) << size;
    }
}

TEST(FontSignature, IsSpeltWithTheLowDigitFirst) {
    const unsigned char bytes[] = {0x01, 0xAB, 0xF0};
    EXPECT_EQ(CA_HexEncodeSignature(bytes, 3), "10ba0f");
    EXPECT_EQ(CA_HexEncodeSignature(bytes, -1), "");
}

}  // namespace
}  // namespace tessel::test
