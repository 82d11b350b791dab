// The codecs of BMP, PNG, WebP and JBIG2, against their libraries called directly.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// jbig2.h relies on the standard headers above, and defines `inline` as nothing.
#include <jbig2.h>
#undef inline
#include <png.h>
#include <webp/decode.h>

#include "support/jbig2_text_writer.h"
#include "support/photograph.h"

namespace tessel::bench {
namespace {

// A sheet of A4 at 300 dots per inch.
constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;

// Of the decoded photograph, at 32 bits per pixel.
constexpr int kPitch = 4 * kWidth;
constexpr std::size_t kBitmapSize = std::size_t{kPitch} * kHeight;

// Lines of letters, each made of a few strokes with ragged edges, as a scanner sees them.
DibPtr MakeTextPage() {
    constexpr int kMargin = 240;
    constexpr int kLineHeight = 56;
    constexpr int kLetterWidth = 24;
    constexpr int kStrokeWidth = 4;
    DibPtr page = MakeDib(kPageWidth, kPageHeight, CA_DibFormat_Palette1);
    page->CreatePalette();
    page->Fill(0xFFFFFFFF);
    // Default-seeded, so each call draws the same page, and the encoder's case and the decoders'
    // cases work on the same letters.
    std::minstd_rand random;
    const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
    // Fills a black box row by row. One row in eight on average starts a pixel further left: a
    // stroke 4 wide at x = 300 then covers 299 to 303 instead of 300 to 303.
    const auto stroke = [&](int left, int top, int width, int height) {
        for (int y = top; y < top + height; ++y) {
            for (int x = left - (below(8) == 0); x < left + width; ++x)
                page->SetPixel(CCA_Point(x, y), 0xFF000000);
        }
    };
    // Strokes hang below and to the right of their cell's corner, and the margin takes them up:
    // the last line starts at 3264, and its ink ends by row 3298, inside the 3508 rows of the
    // page.
    for (int top = kMargin; top < kPageHeight - kMargin; top += kLineHeight) {
        for (int left = kMargin; left < kPageWidth - kMargin; left += kLetterWidth) {
            for (int i = below(3); i > 0; --i) {
                stroke(left + below(16), top + below(12), kStrokeWidth, 24);
                stroke(left, top + below(32), 18, kStrokeWidth);
            }
        }
    }
    return page;
}

// Leaves the bytes uninitialised, so that the yardsticks are not charged for clearing memory which
// they overwrite.
auto AllocateBitmap() {
    return std::make_unique_for_overwrite<std::uint8_t[]>(kBitmapSize);
}

void CopyBitmap(benchmark::State& state) {
    const Bytes pixels(kBitmapSize, 1);
    for (auto _ : state) {
        const auto copy = AllocateBitmap();
        std::memcpy(copy.get(), pixels.data(), kBitmapSize);
        // Without these two the compiler could drop a copy that nothing reads.
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
}

void DecodeWithLibpng(ICA_StreamReader& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The read position. libpng is handed its address, so the callback's step forward through
    // `source` moves this variable, which must live until png_read_end returns.
    const std::uint8_t* next = file.GetBuffer();
    png_set_read_fn(png, &next, [](png_structp self, png_bytep data, std::size_t size) {
        auto& source = *static_cast<const std::uint8_t**>(png_get_io_ptr(self));
        std::memcpy(data, source, size);
        source += size;
    });
    png_read_info(png, info);
    // Makes each RGB pixel four bytes, with 0xFF last; with the BGR order set next, rows come out
    // as B, G, R, 0xFF and fill kPitch bytes. Both must be set before the first row is read.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const auto pixels = AllocateBitmap();
    for (int y = 0; y < kHeight; ++y)
        png_read_row(png, &pixels[y * kPitch], nullptr);
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
}

void EncodeWithLibpng(const DibPtr& dib) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes file;
    const auto append = [](png_structp self, png_bytep data, std::size_t size) {
        auto& bytes = *static_cast<Bytes*>(png_get_io_ptr(self));
        bytes.insert(bytes.end(), data, data + size);
    };
    // The bytes are in the vector as soon as they are appended, so flushing has nothing to do. It
    // is still given, since for a null libpng would put its own flush, which expects a FILE.
    png_set_write_fn(png, &file, append, [](png_structp) {});
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The header says RGB while the rows hold B, G, R, so libpng swaps them as it writes.
    png_set_bgr(png);
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, dib->GetScanline(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

void DecodeWithLibwebp(ICA_StreamReader& file) {
    const auto pixels = AllocateBitmap();
    Require(WebPDecodeBGRAInto(file.GetBuffer(), file.GetSize(), pixels.get(), kBitmapSize, kPitch),
            "libwebp");
}

// A text page coded as one generic region, which is what the library's encoder writes.
ReaderPtr MakeGenericPageFile() {
    return Encode(MakeTextPage(), CA_ImageFormat_Jbig2);
}

// The same size of page as a symbol dictionary and a text region.
ReaderPtr MakeTextPageFile() {
    std::vector<std::uint8_t> file =
        test::WriteJbig2TextFile(test::MakeJbig2TextPage(kPageWidth, kPageHeight));
    const auto size = static_cast<unsigned int>(file.size());
    auto* bytes = static_cast<std::uint8_t*>(CA_AllocMemory(size));
    std::memcpy(bytes, file.data(), size);
    return ReaderPtr(ICA_StreamReader::CreateMemoryStreamReader(bytes, size, 1));
}

// The caller builds the file before the loop, so a pass covers a new context, the parsing of the
// whole file and the taking of its page.
void DecodeWithJbig2dec(const ReaderPtr& file, benchmark::State& state) {
    for (auto _ : state) {
        Jbig2Ctx* context = jbig2_ctx_new(nullptr, Jbig2Options(), nullptr, nullptr, nullptr);
        jbig2_data_in(context, file->GetBuffer(), file->GetSize());
        Jbig2Image* page = jbig2_page_out(context);
        Require(page != nullptr, "jbig2dec");
        // The page comes from its context's allocator, so it goes back before the context is
        // freed.
        jbig2_release_page(context, page);
        jbig2_ctx_free(context);
    }
}

}  // namespace

void RegisterCases() {
    Compare("bmp/decode", 3, OnPhotograph(CA_ImageFormat_Bmp, Decode), CopyBitmap);
    Compare("png/decode", kLibraryBar, OnPhotograph(CA_ImageFormat_Png, Decode),
            OnPhotograph(CA_ImageFormat_Png, DecodeWithLibpng));
    Compare("png/encode", kLibraryBar,
            OnBitmap(MakePhotograph, [](const DibPtr& dib) { Encode(dib, CA_ImageFormat_Png); }),
            OnBitmap(MakePhotograph, EncodeWithLibpng));
    Compare("webp/decode", kLibraryBar, OnPhotograph(CA_ImageFormat_WebP, Decode),
            OnPhotograph(CA_ImageFormat_WebP, DecodeWithLibwebp));
    // jbig2dec only decodes, so our encoder is held to the time it takes to decode the same page.
    Compare("jbig2/encode", 1,
            OnBitmap(MakeTextPage, [](const DibPtr& dib) { Encode(dib, CA_ImageFormat_Jbig2); }),
            [](benchmark::State& state) { DecodeWithJbig2dec(MakeGenericPageFile(), state); });
    Compare(
        "jbig2/decode_generic", 1,
        [](benchmark::State& state) {
            const ReaderPtr file = MakeGenericPageFile();
            for (auto _ : state)
                Decode(*file);
        },
        [](benchmark::State& state) { DecodeWithJbig2dec(MakeGenericPageFile(), state); });

    LimitMemory("png/decode_memory", kBitmapSize / double{1 << 20} + kSpareMegabytes, [] {
        // A shared_ptr, because the inner lambda captures by copy and a unique_ptr cannot be
        // copied. The outer lambda makes the file, the inner one is the work.
        const std::shared_ptr file = Encode(MakePhotograph(), CA_ImageFormat_Png);
        return [=] { Decode(*file); };
    });
    Compare(
        "jbig2/decode_text", 1,
        [](benchmark::State& state) {
            const ReaderPtr file = MakeTextPageFile();
            for (auto _ : state)
                Decode(*file);
        },
        [](benchmark::State& state) { DecodeWithJbig2dec(MakeTextPageFile(), state); });
    // Rows of one bit per pixel are padded to 32 bits: 2480 pixels take 78 words, or 312 bytes, so
    // 3508 rows come to about 1.04 megabytes.
    constexpr double kTextPageMegabytes =
        double{(kPageWidth + 31) / 32 * 4} * kPageHeight / (1 << 20);
    LimitMemory("jbig2/decode_generic_memory", kTextPageMegabytes + 4, [] {
        const std::shared_ptr file = MakeGenericPageFile();
        return [=] { Decode(*file); };
    });
    LimitMemory("jbig2/decode_text_memory", kTextPageMegabytes + 4, [] {
        const std::shared_ptr file = MakeTextPageFile();
        return [=] { Decode(*file); };
    });
    // The limit has no term for a bitmap, as the source picture is made by the outer lambda.
    LimitMemory("png/encode_memory", kSpareMegabytes, [] {
        const std::shared_ptr dib = MakePhotograph();
        return [=] { EncodeAndDiscard(*dib, CA_ImageFormat_Png); };
    });
}

}  // namespace tessel::bench
