/*
 * Puts the operations that derive one bitmap from another, and the changes to a clip region,
 * through empty areas, bitmaps without pixels, refused memory and concurrent use. The table
 * kCopiers gives several tests the same set of operations, so that each condition meets them one
 * by one. In the memory tests, a lambda handed to SweepAllocationFailures checks its own result
 * and returns whether the operation went through. The expected results are made beforehand, while
 * memory is still plentiful.
 */
#include <tessel/dib.h>
#include <tessel/region.h>

#include "pictures.h"

namespace tessel::test {
namespace {

class GraphicsRobustness : public LibraryTest {};
class GraphicsThreads : public LibraryTest {};

using Copier = CCA_Dib* (*)(const CCA_Dib& dib, const CCA_Rect* area);

// Every operation that makes a bitmap out of an area of another.
constexpr Copier kCopiers[] = {
    [](const CCA_Dib& dib, const CCA_Rect* area) { return dib.Clone(area); },
    [](const CCA_Dib& dib, const CCA_Rect* area) { return dib.FlipImage(1, 1, area); },
    [](const CCA_Dib& dib, const CCA_Rect* area) {
        return dib.HasAlpha() ? dib.GetAlpha(area) : dib.CloneConvert(kBgra, area);
    },
    [](const CCA_Dib& dib, const CCA_Rect* area) { return dib.CloneConvert(kPalette8, area); },
    [](const CCA_Dib& dib, const CCA_Rect* area) { return dib.StretchTo(30, 7, area); },
    [](const CCA_Dib& dib, const CCA_Rect* area) { return dib.Scale(1, 1, area); },
    [](const CCA_Dib& dib, const CCA_Rect* area) {
        // None of the four linear terms is zero: this is a turn by 45 degrees that enlarges by the
        // square root of 2, so it cannot be reduced to a plain stretch or a quarter turn.
        const CCA_Matrix matrix(1, 1, -1, 1, 0, 0);
        CCA_Point origin;
        return dib.TransformTo(&matrix, origin, area);
    },
};

// Leaves a border on each side of the 20 by 10 sources: 17 by 7 pixels, starting at column 1 and
// row 1.
constexpr CCA_Rect kArea(1, 1, 18, 8);

TEST_F(GraphicsRobustness, AnAreaWithoutPixelsGivesNull) {
    const DibPtr dib = Noise(20, 10, kBgra);
    for (const Copier copy : kCopiers) {
        // In turn: right of the last column (19), below the last row (9), no width, and edges in
        // reverse order.
        for (const CCA_Rect area :
             {CCA_Rect(20, 0, 30, 9), {0, 11, 9, 20}, {5, 5, 5, 9}, {9, 9, 1, 1}})
            EXPECT_EQ(copy(*dib, &area), nullptr);
    }
}

TEST_F(GraphicsRobustness, ABitmapWithoutRowsIsHarmless) {
    const DibPtr page = Noise(4, 4, kBgr);
    const DibPtr before(page->Clone());
    for (const CA_DibFormat format : {CA_DibFormat_None, kPalette8, kBgra}) {
        CCA_Dib dib;
        // An assertion, because the rest of the loop presumes a bitmap without pixels. 2^20 by
        // 2^20 pixels come to 2^40 bytes even at one byte each.
        ASSERT_FALSE(dib.Create(1 << 20, 1 << 20, format));
        for (const Copier copy : kCopiers)
            EXPECT_EQ(copy(dib, nullptr), nullptr);
        dib.CreatePalette();
        dib.Fill(kWhite);
        dib.SetPixel({}, dib.GetPixel({}));
        dib.SetChannel(CA_DibChannel_Red, 1);
        dib.MultiplyAlpha(1);
        dib.MultiplyAlpha(page.get());
        dib.FlipImageV();
        page->MultiplyAlpha(&dib);
        CCA_Rect rect(0, 0, 4, 4);
        // The chain stops at the first call that succeeds, which also fails the test; so all four
        // run only if each is refused. The bitmap without rows is the target in the first two and
        // the source or mask in the last two.
        EXPECT_FALSE(dib.CompositeRect(rect, kWhite) || dib.TransferBitmap(rect, page.get(), {}) ||
                     page->CompositeBitmap(rect, &dib, {}) ||
                     page->TransferMask(rect, &dib, 0, {}));
        EXPECT_TRUE(Same(page.get(), *before));
    }
}

TEST_F(GraphicsRobustness, WithoutMemoryACopyIsNullAndNeverIncomplete) {
    for (const DibPtr& dib : {Noise(20, 10, kPalette8), Noise(20, 10, kBgra)}) {
        for (const Copier copy : kCopiers) {
            const DibPtr expected(copy(*dib, &kArea));
            SweepAllocationFailures([&] {
                const DibPtr result(copy(*dib, &kArea));
                EXPECT_TRUE(!result || Same(result.get(), *expected));
                return result != nullptr;
            });
        }
    }
}

TEST_F(GraphicsRobustness, TwoColoursAreScaledAsBitsWhenThereIsNoRoomForBytes) {
    const DibPtr dib = Noise(20, 10, kPalette1);
    memory.FailOnce();
    // The source itself is the expected picture here. With memory at hand the same call gives the
    // kPalette8 conversion instead.
    EXPECT_TRUE(Same(DibPtr(dib->Scale(1, 1)).get(), *dib));
}

TEST_F(GraphicsRobustness, WithoutMemoryMaskingChangesNothing) {
    const DibPtr original = Noise(20, 10, kPalette8);
    const DibPtr mask = Noise(7, 7, kBgr);
    const DibPtr expected(original->Clone());
    expected->MultiplyAlpha(mask.get());
    DibPtr dib;
    // MultiplyAlpha() returns nothing, so HasAlpha() has to tell whether it worked. The pointer
    // starts out null, and the second lambda must fill it with a fresh clone before each attempt.
    SweepAllocationFailures(
        [&] {
            dib->MultiplyAlpha(mask.get());
            EXPECT_TRUE(Same(dib.get(), dib->HasAlpha() ? *expected : *original));
            return dib->HasAlpha();
        },
        [&] { dib.reset(original->Clone()); });
}

TEST_F(GraphicsRobustness, WithoutMemoryARegionStaysAsItWas) {
    const DibPtr mask = Noise(9, 9, kMask8);
    const Region plain(CCA_Rect(2, 2, 8, 8));
    Region masked(kEverywhere);
    masked.IntersectMaskF(1, 1, mask.get());
    const std::function<void(Region&)> changes[] = {
        [&](Region& region) { region.IntersectMaskF(3, 3, mask.get()); },
        [&](Region& region) { region.UnionMaskF(0, 0, mask.get()); },
        [&](Region& region) {
            region.UnionRect({5, 5, 20, 20});
        },
    };
    for (const Region& start : {plain, masked}) {
        for (const auto& change : changes) {
            Region region = start;
            SweepAllocationFailures(
                [&] {
                    // Read before the change, since it is compared with the mask afterwards.
                    const CCA_Dib* oldMask = region.GetMaskF();
                    change(region);
                    // The box can stand for success because each change moves it. From (2, 2, 8,
                    // 8), the 9 by 9 mask at (3, 3) leaves (3, 3, 8, 8), the one at (0, 0) gives
                    // (0, 0, 9, 9), and the rectangle gives (2, 2, 20, 20).
                    const bool changed = region.GetBBox() != start.GetBBox();
                    EXPECT_EQ(region.GetType(), changed ? CA_ClipType_Mask : start.GetType());
                    EXPECT_EQ(region.GetMaskF() != oldMask, changed);
                    return changed;
                },
                [&] { region = start; });
        }
    }
}

TEST_F(GraphicsThreads, ShareASourceAndARegion) {
    const DibPtr source = Noise(20, 10, kPalette8);
    Region region(kEverywhere);
    region.IntersectMaskF(2, 1, Noise(25, 9, kMask8).get());
    // Each call draws on a page of its own; the source and the region are what the threads share.
    const auto draw = [&] {
        DibPtr page = MakeDib(30, 12, kBgra);
        for (const Copier copy : kCopiers) {
            const DibPtr picture(copy(*source, &kArea));
            page->CompositeBitmap({0, 0, 30, 12}, picture.get(), {}, CA_BlendMode_Normal, &region);
        }
        page->MultiplyAlpha(DibPtr(source->Scale(0.6F, 0.6F)).get());
        return page;
    };
    const DibPtr expected = draw();
    RunOnThreads([&](int) {
        for (int round = 0; round < 20; ++round)
            EXPECT_TRUE(Same(draw().get(), *expected));
    });
}

}  // namespace
}  // namespace tessel::test
