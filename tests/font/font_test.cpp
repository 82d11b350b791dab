#include <chrono>
#include <future>
#include <memory>

#include "font/face_cache.h"
#include "font_fixture.h"

namespace tessel::test {
namespace {

class Font : public LibraryTest {
protected:
    Bytes DataOf(const CCA_Font& loaded) {
        return ReadAll(*Context().GetFontMgr()->GetFontDataFromFont(&loaded));
    }

    const Bytes dots = BitmapFont("Dots");
    const Bytes rubbish = RandomBytes(200);
    CCA_Font font;
};

TEST_F(Font, IsEmptyAfterAFailedLoadAndAnswersWithNothing) {
    ASSERT_TRUE(Load(font, ReadFile(kSansBoldItalic)));
    EXPECT_NE(font.GetFontFace(), nullptr);
    CCA_FaceCache* face = font.GetFontFaceCache();
    EXPECT_FALSE(Load(font, rubbish));
    EXPECT_EQ(face->References(), 0);

    EXPECT_EQ(font.GetFontFace(), nullptr);
    EXPECT_EQ(font.GetFamilyName(), "");
    EXPECT_EQ(font.GetFullName(kEnglish), u"");
    EXPECT_EQ(font.IsBold(), 0);
    EXPECT_TRUE(font.GetBBox().IsNull());
    EXPECT_EQ(font.GlyphIndexFromCharCode(U'A'), 0U);
    EXPECT_EQ(font.GetGlyphData(1).pointCount, 0);
    EXPECT_EQ(font.GetGlyphPath(1, 0, 0), nullptr);
    EXPECT_EQ(Draw(font, 1), Picture{});
    EXPECT_EQ(font.UnicodeFromCharCode(0x4E2D), 0x4E2DU);
    EXPECT_EQ(font.CharCodeFromUnicode(0x4E2D), 0x4E2DU);

    EXPECT_FALSE(font.LoadFromStream(nullptr, 1));
    EXPECT_FALSE(font.LoadFromData(nullptr, 5, 1));
    EXPECT_FALSE(font.LoadFromData(NewBlock(dots), -5, 1));
}

// The fixture's check for leaks shows that what was handed over is released.
TEST_F(Font, SharesOneFaceHoweverTheSameBytesArrive) {
    const std::function<int(CCA_Font&)> loads[] = {
        [&](CCA_Font& f) { return Load(f, dots); },
        [&](CCA_Font& f) {
            return f.LoadFromData(NewBlock(dots), static_cast<int>(dots.size()), 1);
        },
        [&](CCA_Font& f) { return f.LoadFromStream(NewReader(dots), 1); },
        [&](CCA_Font& f) { return f.LoadFromStream(new FakeReader(dots), 1); },
        [&](CCA_Font& f) { return f.LoadFromStream(ReaderPtr(NewReader(dots)).get(), 0); },
        [&](CCA_Font& f) { return f.LoadFromStream(std::make_unique<FakeReader>(dots).get(), 0); },
    };
    for (const auto& firstLoad : loads) {
        CCA_FontMgr manager;
        CCA_Font first(&manager);
        ASSERT_TRUE(firstLoad(first));
        EXPECT_EQ(DataOf(first), dots);
        for (const auto& load : loads) {
            CCA_Font second(&manager);
            ASSERT_TRUE(load(second));
            EXPECT_EQ(second.GetFontFaceCache(), first.GetFontFaceCache());
            EXPECT_EQ(second.GetFontFaceCache()->References(), 2);
        }
        EXPECT_EQ(Context().GetFontMgr()->RetrieveFontFace(first.GetEmbedFontSignature(), 0),
                  nullptr);
    }
}

TEST_F(Font, LeavesAReaderWithTheCallerOnFailureButFreesABlock) {
    FakeReader reader(rubbish);
    EXPECT_FALSE(font.LoadFromStream(&reader, 1));
    EXPECT_FALSE(font.LoadFromData(NewBlock(rubbish), static_cast<int>(rubbish.size()), 1));

    const CCA_String signature = font.GetEmbedFontSignature();
    FakeReader unreadable(dots);
    unreadable.reads.FailFrom();
    EXPECT_FALSE(font.LoadFromStream(&unreadable, 1));
    EXPECT_EQ(font.GetEmbedFontSignature(), signature);
}

TEST_F(Font, IsKeyedBySizeAndSignature) {
    Load(font, {1, 0, 0, 0, 0xAB, 0, 0, 0, 9});
    EXPECT_EQ(font.GetEmbedFontSignature(),
              ("90000000" + std::string(56, '0') + "ca000000").c_str());
}

TEST_F(Font, NeverSharesAFaceWithOtherBytesOfTheSameSignature) {
    const Bytes first = WithTail(ReadFile(kSans), false);
    const Bytes second = WithTail(ReadFile(kSans), true);
    CCA_FontMgr elsewhere;
    CCA_Font alone(&elsewhere);
    ASSERT_TRUE(Load(alone, second));

    ASSERT_TRUE(font.LoadFromStream(new FakeReader(first), 1));
    ASSERT_EQ(font.GetEmbedFontSignature(), alone.GetEmbedFontSignature());
    CCA_Font other;
    ASSERT_TRUE(Load(other, second));
    EXPECT_EQ(DataOf(other), second);
    EXPECT_NE(other.GetEmbedFontSignature(), font.GetEmbedFontSignature());
    EXPECT_EQ(other.GetEmbedFontSignature().GetLength(), 72);

    CCA_Font again;
    ASSERT_TRUE(again.LoadFromStream(NewReader(second), 1));
    EXPECT_EQ(again.GetFontFaceCache(), other.GetFontFaceCache());
    ASSERT_TRUE(Load(again, first));
    EXPECT_EQ(again.GetFontFaceCache(), font.GetFontFaceCache());
}

// Counts what is read, and lets a test look in on the first read.
class WatchedReader : public FakeReader {
public:
    using FakeReader::FakeReader;

    int ReadBlock(void* buffer, unsigned int size) override {
        bytesRead += size;
        if (onRead)
            std::exchange(onRead, nullptr)();
        return FakeReader::ReadBlock(buffer, size);
    }

    std::size_t bytesRead = 0;
    std::function<void()> onRead;
};

TEST_F(Font, ComparesBytesOnlyWithEqualDataAndOutsideTheManagersLock) {
    // The signature leaves out the bytes after the last whole word, where these fonts differ.
    Bytes base = ReadFile(kSans);
    base.resize(base.size() / 4 * 4 + 3);
    constexpr int kCount = 12;
    std::vector<Bytes> variants(kCount, base);
    std::vector<WatchedReader*> files;
    std::vector<std::unique_ptr<CCA_Font>> fonts;
    for (int i = 0; i < kCount; ++i) {
        variants[i].back() = static_cast<std::uint8_t>(i);
        for (WatchedReader* file : files)
            file->bytesRead = 0;
        files.push_back(new WatchedReader(variants[i]));
        fonts.push_back(std::make_unique<CCA_Font>());
        ASSERT_TRUE(fonts.back()->LoadFromStream(files.back(), 1));
        for (int j = 0; j < i; ++j) {
            EXPECT_EQ(files[j]->bytesRead, 0U) << "font " << i << " read font " << j;
            EXPECT_NE(fonts[j]->GetFontFaceCache(), fonts[i]->GetFontFaceCache());
        }
    }
    CCA_Font first;
    ASSERT_TRUE(Load(first, variants[0]));
    EXPECT_EQ(first.GetFontFaceCache(), fonts[0]->GetFontFaceCache());

    CCA_FontMgr& manager = *Context().GetFontMgr();
    for (WatchedReader* file : files)
        file->bytesRead = 0;
    // Joined only after the load, so that a lock that is held fails the test rather than hangs it.
    std::future<CCA_FaceCache*> other;
    files[5]->onRead = [&] {
        other = std::async(std::launch::async, [&] { return manager.RetrieveFontFace("", 0); });
        EXPECT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "the manager stays locked while the bytes are compared";
    };
    CCA_Font copy;
    ASSERT_TRUE(Load(copy, variants[5]));
    EXPECT_EQ(copy.GetFontFaceCache(), fonts[5]->GetFontFaceCache());
    for (int j = 0; j < kCount; ++j)
        EXPECT_EQ(files[j]->bytesRead == 0, j != 5) << j;
}

TEST_F(Font, UnwrapsEmbeddedOpenTypeWithoutChangingTheCallersBlock) {
    for (const std::uint32_t version : {0x00010000U, 0x00020001U, 0x00020002U}) {
        for (const bool masked : {false, true}) {
            SCOPED_TRACE(testing::Message() << version << " " << masked);
            Bytes block = WrappedInEot(dots, version, masked);
            const int size = static_cast<int>(block.size());
            ASSERT_TRUE(font.LoadFromData(block.data(), size, 0));
            EXPECT_EQ(DataOf(font), dots);
            EXPECT_EQ(block, WrappedInEot(dots, version, masked));

            CCA_Font again;
            ASSERT_TRUE(again.LoadFromStream(NewReader(block), 1));
            EXPECT_EQ(again.GetFontFaceCache(), font.GetFontFaceCache());

            CCA_FontMgr manager;
            CCA_Font owner(&manager);
            ASSERT_TRUE(owner.LoadFromData(NewBlock(block), size, 1));
            EXPECT_EQ(DataOf(owner), dots);
        }
    }
}

TEST_F(Font, DoesNotUnwrapADamagedWrapper) {
    const struct {
        const char* field;
        std::size_t offset;
    } cases[] = {{"total size", 0},
                 {"font size", 4},
                 {"version", 10},
                 {"magic", 34},
                 {"family's length", 83},
                 {"signature's length", 141},
                 {"extra font's length", 155}};
    for (const auto& [field, offset] : cases) {
        Bytes block = WrappedInEot(dots, 0x00020002, true);
        block[offset] ^= 0xFF;
        EXPECT_FALSE(Load(font, block)) << field;
    }
}

TEST_F(Font, CopiesShareTheFaceButNotTheSignature) {
    ASSERT_TRUE(Load(font, dots));
    const CCA_FaceCache* face = font.GetFontFaceCache();
    {
        CCA_Font copy(font);
        EXPECT_EQ(copy.GetFontFaceCache(), face);
        EXPECT_EQ(copy.GetEmbedFontSignature(), "");
        copy.Copy(copy);
        EXPECT_EQ(face->References(), 2);

        CCA_Font other;
        ASSERT_TRUE(Load(other, BitmapFont("Other")));
        copy.Copy(other);
        EXPECT_EQ(copy.GetFamilyName(), "Other");
        EXPECT_EQ(face->References(), 1);
        other.Copy(font);
    }
    EXPECT_EQ(face->References(), 1);
}

TEST_F(Font, MakesEachGlyphOnceForAllFontsOfAFace) {
    ASSERT_TRUE(Load(font, ReadFile(kSans)));
    CCA_Font twin(font);
    CCA_Point origin;
    const auto mask = [&](CCA_Font& from, CCA_Matrix matrix, int type = 1, int weight = 0,
                          int italic = 0, unsigned int glyph = 36) {
        return from.GetGlyphBitmap(glyph, &matrix, CA_GlyphBitmapType{type}, weight, italic,
                                   origin);
    };
    EXPECT_EQ(mask(font, kTwentyPixels, 2), nullptr);
    const CCA_Dib* first = mask(font, kTwentyPixels);
    const Picture picture = PictureOf(first, origin);
    const CCA_Path* path = font.GetGlyphPath(36, 0, 0);

    const std::size_t requests = memory.Requests();
    origin = {};
    EXPECT_EQ(mask(twin, {20.0002F, 0, 0, 20, 5, 7}), first);
    EXPECT_EQ(PictureOf(first, origin), picture);
    EXPECT_EQ(twin.GetGlyphPath(36, 0, 0), path);
    EXPECT_EQ(memory.Requests(), requests);

    for (const CCA_Dib* other :
         {mask(font, {20.001F, 0, 0, 20, 0, 0}), mask(font, {20, 1, 0, 20, 0, 0}),
          mask(font, kTwentyPixels, 0), mask(font, kTwentyPixels, 1, 700),
          mask(font, kTwentyPixels, 1, 0, 1), mask(font, kTwentyPixels, 1, 0, 0, 37)})
        EXPECT_THAT(other, testing::AllOf(testing::NotNull(), testing::Ne(first)));
}

TEST_F(Font, LeavesTheOriginAloneForABlankGlyph) {
    ASSERT_TRUE(Load(font, ReadFile(kSans)));
    for (const int start : {3, 4}) {
        CCA_Point origin(start, start);
        EXPECT_EQ(font.GetGlyphBitmap(font.GlyphIndexFromCharCode(U' '), &kTwentyPixels,
                                      CA_GlyphBitmapType_Gray, 0, 0, origin),
                  nullptr);
        EXPECT_EQ(origin.x, start);
    }
}

}  // namespace
}  // namespace tessel::test
