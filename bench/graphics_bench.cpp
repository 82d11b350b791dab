// Drawing on an A4 page at 300 dots per inch, against pixman and against plain copying. The
// library's loops are those that TESSEL_LOOPS names, and scripts/bench runs this once for each set.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include <malloc.h>
#include <pixman.h>

#include <tessel/dib.h>

#include "support/harness.h"

namespace tessel::bench {
namespace {

constexpr CCA_Size kPage(2480, 3508);
constexpr CCA_Size kPhoto(1600, 1200);
constexpr CCA_Rect kWholePage(0, 0, kPage.width, kPage.height);
// ARGB, with alpha 0xC0. PixmanSolidThroughMask spells out the same ink for pixman and has to
// change with it.
constexpr unsigned int kInk = 0xC0204080;

using DibPtr = std::unique_ptr<CCA_Dib>;

// The name of the set of loops that the library runs, as it reads TESSEL_LOOPS; empty when this
// processor lacks the set that is named, for the library would run a narrower one.
std::string LoopSetName() {
    const char* asked = std::getenv("TESSEL_LOOPS");
    const std::string name = asked && *asked ? asked : "";
#if defined(__x86_64__)
    const bool hasSse41 = __builtin_cpu_supports("sse4.1");
    const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (name.empty())
        return hasAvx2 ? "avx2" : hasSse41 ? "sse4.1" : "baseline";
    // A set that is named but missing gives an empty name, and RegisterCases then registers
    // nothing.
    if ((name == "sse4.1" && !hasSse41) || (name == "avx2" && !hasAvx2))
        return "";
    return name;
#else
    return name.empty() || name == "baseline" ? "baseline" : "";
#endif
}

std::string CaseName(const std::string& name) {
    // Worked out once and kept. "fill" becomes "graphics/fill/avx2", so runs with different sets
    // do not share a name.
    static const std::string loops = LoopSetName();
    return "graphics/" + name + "/" + loops;
}

// Where the widest loops run, the bar is lower.
double Bar(double withAvx2, double without) {
    static const bool avx2 = LoopSetName() == "avx2";
    return avx2 ? withAvx2 : without;
}
using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

std::size_t BytesOf(const CCA_Dib& dib) {
    return static_cast<std::size_t>(dib.GetPitch()) * dib.GetHeight();
}

// Fills a new bitmap with noise, row padding included. One engine serves all calls and runs on
// between them, so the source and the page of a case differ.
DibPtr Noise(CA_DibFormat format, CCA_Size size = kPage) {
    static std::minstd_rand random;
    auto dib = std::make_unique<CCA_Dib>();
    Require(dib->Create(size.width, size.height, format), "Create");
    // The shift drops the low byte of each number, and storing it in a byte keeps bits 8 to 15.
    std::generate_n(dib->GetBuffer(), BytesOf(*dib), [] { return random() >> 8; });
    return dib;
}

PixmanImage Own(pixman_image_t* image) {
    Require(image != nullptr, "a pixman image");
    return {image, pixman_image_unref};
}

// Wraps the bitmap's own pixels without a copy, so drawing into the view changes the bitmap, which
// has to outlive it. It knows 8-bit masks and 32-bit pixels; a 24-bit bitmap would be taken for
// x8r8g8b8.
PixmanImage View(const CCA_Dib& dib) {
    const pixman_format_code_t format = dib.IsMask()     ? PIXMAN_a8
                                        : dib.HasAlpha() ? PIXMAN_a8r8g8b8
                                                         : PIXMAN_x8r8g8b8;
    return Own(pixman_image_create_bits(format, dib.GetWidth(), dib.GetHeight(),
                                        reinterpret_cast<std::uint32_t*>(dib.GetBuffer()),
                                        dib.GetPitch()));
}

// Covers the page from its top left corner with all offsets at zero. `mask` may be null.
void PixmanDraw(pixman_op_t op, const PixmanImage& source, pixman_image_t* mask,
                const PixmanImage& page) {
    pixman_image_composite32(op, source.get(), mask, page.get(), 0, 0, 0, 0, 0, 0, kPage.width,
                             kPage.height);
}

// Times work(source, page) on fresh noise of the two formats.
template <class Work>
Body OnPage(CA_DibFormat sourceFormat, CA_DibFormat pageFormat, Work work) {
    // Both bitmaps are made once, ahead of the loop. Each pass draws on what the last one left on
    // the page.
    return [=](benchmark::State& state) {
        const DibPtr source = Noise(sourceFormat);
        const DibPtr page = Noise(pageFormat);
        for (auto _ : state) {
            work(*source, *page);
            benchmark::ClobberMemory();
        }
    };
}

// Times work(source), which makes a new picture.
template <class Work>
Body From(CA_DibFormat format, CCA_Size size, Work work) {
    return [=](benchmark::State& state) {
        const DibPtr source = Noise(format, size);
        for (auto _ : state)
            work(*source);
    };
}

// Takes ownership of `result` and deletes it at once, so the time of freeing it counts, as it does
// in AllocateAndCopy.
void Discard(CCA_Dib* result) {
    Require(DibPtr(result) != nullptr, "a new bitmap");
}

void CompositeBitmap(const CCA_Dib& source, CCA_Dib& page) {
    Require(page.CompositeBitmap(kWholePage, &source, {}), "CompositeBitmap");
}

void PixmanOver(const CCA_Dib& source, CCA_Dib& page) {
    PixmanDraw(PIXMAN_OP_OVER, View(source), nullptr, View(page));
}

void CompositeMask(const CCA_Dib& mask, CCA_Dib& page) {
    Require(page.CompositeMask(kWholePage, &mask, kInk, {}), "CompositeMask");
}

void PixmanSolidThroughMask(const CCA_Dib& mask, CCA_Dib& page) {
    // pixman wants 16 bits per channel, with the colour multiplied by alpha: red 0x20 * 0xC0 /
    // 0xFF is 0x18, written twice as 0x1818.
    const pixman_color_t ink = {0x1818, 0x3030, 0x6060, 0xC0C0};
    PixmanDraw(PIXMAN_OP_OVER, Own(pixman_image_create_solid_fill(&ink)), View(mask).get(),
               View(page));
}

void Stretch(const CCA_Dib& photo) {
    Discard(photo.StretchTo(kPage.width, kPage.height));
}

void PixmanStretch(const CCA_Dib& photo) {
    pixman_transform_t transform;
    // The transform leads from the page back to the photo, so the scale is source over target:
    // 1600 / 2480, in 16.16 fixed point 42281, or about 0.645.
    pixman_transform_init_scale(&transform, pixman_int_to_fixed(kPhoto.width) / kPage.width,
                                pixman_int_to_fixed(kPhoto.height) / kPage.height);
    const PixmanImage source = View(photo);
    pixman_image_set_transform(source.get(), &transform);
    pixman_image_set_filter(source.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Repeats the edge pixels, where pixman would otherwise blend in transparent ones from outside
    // the photo.
    pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
    // SRC writes each pixel of the target, so it need not be cleared first. The target is new in
    // each pass, as the result of StretchTo is.
    PixmanDraw(PIXMAN_OP_SRC, source, nullptr,
               Own(pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, kPage.width, kPage.height,
                                                     nullptr, 0)));
}

// The source is unused; it is there to fit the signature that CompareOnPage takes.
void Fill(const CCA_Dib&, CCA_Dib& page) {
    page.Fill(kInk);
}

void Transfer(const CCA_Dib& source, CCA_Dib& page) {
    CCA_Rect rect = kWholePage;
    Require(page.TransferBitmap(rect, &source, {}), "TransferBitmap");
}

// Sizes the copy by the page alone, so both bitmaps must have the same format and size.
void Copy(const CCA_Dib& source, CCA_Dib& page) {
    std::memcpy(page.GetBuffer(), source.GetBuffer(), BytesOf(page));
}

void AllocateAndCopy(const CCA_Dib& source) {
    void* block = std::malloc(BytesOf(source));
    Require(block != nullptr, "malloc");
    // Makes the copy observable, or the compiler could remove it together with malloc and free.
    benchmark::DoNotOptimize(std::memcpy(block, source.GetBuffer(), BytesOf(source)));
    benchmark::ClobberMemory();
    std::free(block);
}

void CompareOnPage(const std::string& name, double bar, CA_DibFormat source, CA_DibFormat page,
                   void (*ours)(const CCA_Dib&, CCA_Dib&),
                   void (*yardstick)(const CCA_Dib&, CCA_Dib&)) {
    Compare(CaseName(name), bar, OnPage(source, page, ours), OnPage(source, page, yardstick));
}

// The yardstick copies 32-bit pixels, which is the larger side of every case.
void CompareConversion(const std::string& name, double bar, CA_DibFormat from, CA_DibFormat to) {
    const auto convert = [=](const CCA_Dib& source) { Discard(source.CloneConvert(to)); };
    Compare(CaseName(name), bar, From(from, kPage, convert),
            From(CA_DibFormat_Bgra32, kPage, AllocateAndCopy));
}

// A block as large as a page would come fresh from the system each time, and faulting it in would
// take many times longer than the work on either side.
void KeepFreedMemory() {
    // Large blocks then come from the heap, not from mappings of their own that free would unmap.
    mallopt(M_MMAP_MAX, 0);
    // Keeps the freed top of the heap in the process, where the next pass finds it already faulted
    // in.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace

void RegisterCases() {
    constexpr CA_DibFormat kMask = CA_DibFormat_Mask8;
    constexpr CA_DibFormat kBgr = CA_DibFormat_Bgr24;
    constexpr CA_DibFormat kBgrx = CA_DibFormat_Bgrx32;
    constexpr CA_DibFormat kBgra = CA_DibFormat_Bgra32;

    if (LoopSetName().empty())
        return;
    // Holds for the whole process, so it comes before the first bitmap is made.
    KeepFreedMemory();
    CompareOnPage("composite-bgra-on-bgrx", Bar(0.5, 1.0), kBgra, kBgrx, CompositeBitmap,
                  PixmanOver);
    CompareOnPage("composite-mask-on-bgrx", Bar(0.45, 1.0), kMask, kBgrx, CompositeMask,
                  PixmanSolidThroughMask);
    CompareOnPage("composite-bgra-on-bgra", Bar(1.0, 3.0), kBgra, kBgra, CompositeBitmap,
                  PixmanOver);
    Compare(CaseName("stretch"), Bar(1.5, 2.5), From(kBgra, kPhoto, Stretch),
            From(kBgra, kPhoto, PixmanStretch));
    CompareOnPage("fill", 1.3, kBgra, kBgra, Fill, Copy);
    CompareOnPage("transfer-bgr", 1.3, kBgr, kBgr, Transfer, Copy);
    CompareOnPage("transfer-bgrx", 1.3, kBgrx, kBgrx, Transfer, Copy);
    CompareOnPage("transfer-bgra", 1.3, kBgra, kBgra, Transfer, Copy);
    Compare(CaseName("clone"), 1.3,
            From(kBgra, kPage, [](const CCA_Dib& source) { Discard(source.Clone()); }),
            From(kBgra, kPage, AllocateAndCopy));
    CompareConversion("convert-bgr-to-bgrx", 3.0, kBgr, kBgrx);
    CompareConversion("convert-bgra-to-bgrx", 3.0, kBgra, kBgrx);
    CompareConversion("convert-bgra-to-bgr", 3.0, kBgra, kBgr);
}

}  // namespace tessel::bench
