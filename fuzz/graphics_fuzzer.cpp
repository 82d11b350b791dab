// Reads the input as a sequence of operations on a few bitmaps, two regions and a path.

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <limits>
#include <utility>

#include <tessel/dib.h>
#include <tessel/path.h>
#include <tessel/region.h>

#include "graphics/dib_util.h"
#include "support.h"

namespace tessel::fuzz {
namespace {

// Interprets the input as a little program: each step takes a byte to choose an entry of
// kOperations, and that operation draws its arguments from the bytes that follow. Scene joins the
// argument reader to the bitmaps, regions and path, so results of one operation feed later ones.
// Run limits memory first, sets up the scene, and after every step checks that both regions still
// satisfy MaskFitsBox. The operands are picked independently, so one object may be both source and
// target.
constexpr int kMaxOperations = 64;
// Honestly large pictures would only slow the search down, so memory for them is refused.
constexpr unsigned int kMaxBlockBytes = 1 << 18;

// Hands out the input's bytes as arguments, and zeros after its end. Most numbers are small enough
// to hit the bitmaps; the others are extreme or arbitrary.
class Arguments {
public:
    explicit Arguments(Input input) : m_rest(input) {}

    bool AreLeft() const { return !m_rest.empty(); }

    std::uint8_t Byte() {
        if (m_rest.empty())
            return 0;
        // The exchange returns the old view, whose first byte is the result, while the stored view
        // has already moved past it.
        return std::exchange(m_rest, m_rest.subspan(1)).front();
    }

    // The first byte ends up highest. If the input stops after 0x12 and 0x34, the word is
    // 0x12340000.
    std::uint32_t Word() {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < sizeof word; ++i)
            word = word << CHAR_BIT | Byte();
        return word;
    }

    int Int() {
        const int code = Byte();
        // 224 is four times 56, so the values -8 to 47 are equally likely; code 60 gives 4 - 8 =
        // -4.
        if (code < 224)
            return code % 56 - 8;
        // Codes 224 to 239 give numbers within 255 of either end of the range, where sums and
        // differences of coordinates overflow.
        if (code < 240)
            return code % 2 ? INT_MAX - Byte() : INT_MIN + Byte();
        return static_cast<int>(Word());
    }

    float Float() {
        using Limits = std::numeric_limits<float>;
        constexpr float kExtremes[] = {Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN(),
                                       Limits::max(), Limits::denorm_min()};
        const int code = Byte();
        // Steps of 1/32 from -3 to just under 4, all exact; code 128 gives 1. Higher codes give
        // the extremes, or any bit pattern at all, NaN included.
        if (code < 224)
            return static_cast<float>(code - 96) / 32;
        return code < 240 ? Pick(kExtremes) : std::bit_cast<float>(Word());
    }

    // The remainder can be one more than CA_DibFormat_Bgra32, so a value beyond that format is
    // tried as well.
    CA_DibFormat Format() { return static_cast<CA_DibFormat>(Byte() % (CA_DibFormat_Bgra32 + 2)); }
    // Braces evaluate their elements from left to right, so x takes its bytes before y. Plain call
    // arguments have no such fixed order.
    CCA_Point Point() { return {Int(), Int()}; }
    CCA_Rect Rect() {
        CCA_Rect rect{Int(), Int(), Int(), Int()};
        // One rectangle in four keeps its corners as drawn, possibly with left beyond right.
        if (Byte() % 4 != 0)
            rect.NormalizeRect();
        return rect;
    }

    CCA_GRect PageRect() { return {Float(), Float(), Float(), Float()}; }
    CCA_Matrix Matrix() { return {Float(), Float(), Float(), Float(), Float(), Float()}; }

    // Null, or an area that lasts until the next call.
    const CCA_Rect* Area() { return Byte() % 2 ? &(m_area = Rect()) : nullptr; }

    // Returns a reference to the element itself, so operations change the scene's objects and not
    // copies. The choices must not be empty, and a byte reaches at most 256 of them.
    template <class Choices>
    auto Pick(Choices& choices) -> decltype(choices[0]) {
        return choices[Byte() % std::size(choices)];
    }

private:
    Input m_rest;
    CCA_Rect m_area;
};

class Region : public CCA_Region {
public:
    Region() : CCA_Region({0, 0, 40, 40}) {}

    void VirtualSlot4() override {}
    void VirtualSlot5() override {}
};

struct Scene : Arguments {
    using Arguments::Arguments;

    CCA_Dib& Dib() { return Pick(dibs); }
    Region& AnyRegion() { return Pick(regions); }
    const Region* Clip() { return Byte() % 2 ? &AnyRegion() : nullptr; }
    // Takes ownership of the result, moves it into a picked bitmap, possibly the one it was made
    // from, and deletes what is left.
    void Keep(CCA_Dib* result) { Dib().TakeOver(DibPtr(result).get()); }

    std::array<CCA_Dib, 3> dibs;
    std::array<Region, 2> regions;
    CCA_Path path;
};

// Leptonica's memory is not the manager's, so large results that are within the limit are left out.
void Scale(Scene& s) {
    const CCA_Dib& dib = s.Dib();
    const float sx = s.Float();
    const float sy = s.Float();
    const float width = std::max(sx * static_cast<float>(dib.GetWidth()), 1.0F);
    const float height = std::max(sy * static_cast<float>(dib.GetHeight()), 1.0F);
    // Results beyond the second bound still go to the library, as does a NaN, for which the
    // comparisons are false. A 64 x 64 bitmap scaled by 3.96875 gives 254 x 254 = 64516 pixels,
    // under the first bound, and is scaled as well.
    if (width * height > kMaxBlockBytes && width * height < 2.0F * CHAR_BIT * kMaxDibBytes)
        return;
    s.Keep(dib.Scale(sx, sy));
}

void Transform(Scene& s) {
    const CCA_Matrix matrix = s.Matrix();
    CCA_Point origin;
    s.Keep(s.Dib().TransformTo(&matrix, origin, s.Area()));
}

void Transfer(Scene& s) {
    CCA_Dib& target = s.Dib();
    CCA_Rect rect = s.Rect();
    const int done = s.Byte() % 2 ? target.TransferBitmap(rect, &s.Dib(), s.Point())
                                  : target.TransferMask(rect, &s.Dib(), s.Word(), s.Point());
    // The call may change the rectangle, so this tests the area it reports back, not the one asked
    // for.
    Require(!done || (!rect.IsEmpty() && PlacedAt(0, 0, target).RectInRect(rect)),
            "what was written lies inside the bitmap");
}

void EditPath(Scene& s) {
    const CCA_Matrix matrix = s.Matrix();
    // Appending the path to itself doubles it, so without this bound repeated steps would grow it
    // exponentially. From at most 63 points it reaches about twice that.
    if (s.path.GetPointCount() < kMaxOperations)
        s.path.ApendPath(&s.path, &matrix);
    s.path.Transform(&matrix);
    // The check for an empty path also keeps the remainder below from dividing by zero.
    if (!s.path.IsEmpty())
        s.path.SetPoint(s.Byte() % s.path.GetPointCount(), s.Float(), s.Float(), s.Int());
}

void MeasurePath(Scene& s) {
    const CCA_Matrix matrix = s.Matrix();
    CCA_GRect box = s.path.GetBoundingBox();
    s.path.IsRectPath();
    // The box is passed by address and used again below, so the region is cut with whatever box
    // this call leaves.
    s.path.IsRect(&matrix, &box);
    s.AnyRegion().IntersectRect(s.Byte() % 2 ? box.GetOutterRect() : box.GetInnerRect());
}

using Operation = void (*)(Scene&);

// The position in this table is part of the input's meaning. Adding, removing or moving an entry
// changes what saved inputs do.
constexpr Operation kOperations[] = {
    [](Scene& s) { s.Dib().Create(s.Int(), s.Int(), s.Format()); },
    [](Scene& s) { s.Dib().Fill(s.Word()); },
    [](Scene& s) { s.Dib().SetPixel(s.Point(), s.Dib().GetPixel(s.Point())); },
    [](Scene& s) { s.Dib().SetPaletteEntry(s.Int(), s.Word()); },
    [](Scene& s) { s.Dib().SetChannel(static_cast<CA_DibChannel>(s.Int()), s.Int()); },
    [](Scene& s) { s.Dib().MultiplyAlpha(s.Int()); },
    [](Scene& s) { s.Dib().MultiplyAlpha(&s.Dib()); },
    [](Scene& s) { s.Keep(s.Dib().FlipImage(s.Byte() % 2, s.Byte() % 2, s.Area())); },
    [](Scene& s) { s.Keep(s.Dib().GetAlpha(s.Area())); },
    [](Scene& s) { s.Keep(s.Dib().CloneConvert(s.Format(), s.Area())); },
    [](Scene& s) { s.Keep(s.Dib().StretchTo(s.Int(), s.Int(), s.Area())); },
    Scale,
    Transform,
    Transfer,
    [](Scene& s) { s.Dib().CompositeRect(s.Rect(), s.Word()); },
    [](Scene& s) { s.Dib().CompositeBitmap(s.Rect(), &s.Dib(), s.Point(), {}, s.Clip()); },
    [](Scene& s) { s.Dib().CompositeMask(s.Rect(), &s.Dib(), s.Word(), s.Point(), {}, s.Clip()); },
    [](Scene& s) { s.AnyRegion() = s.AnyRegion(); },
    [](Scene& s) { s.AnyRegion().IsVisible(s.Int(), s.Int()); },
    [](Scene& s) { s.AnyRegion().IntersectRect(s.Rect()); },
    [](Scene& s) { s.AnyRegion().IntersectMaskF(s.Int(), s.Int(), &s.Dib()); },
    [](Scene& s) { s.AnyRegion().IntersectRegion(s.Clip()); },
    [](Scene& s) { s.AnyRegion().UnionRect(s.Rect()); },
    [](Scene& s) { s.AnyRegion().UnionMaskF(s.Int(), s.Int(), &s.Dib()); },
    [](Scene& s) { s.AnyRegion().UnionRegion(s.Clip()); },
    [](Scene& s) { s.path.SetPointCount(s.Byte() % kMaxOperations); },
    [](Scene& s) { s.path.AppendRect(s.PageRect()); },
    [](Scene& s) { s.path.AppendEllipse(s.PageRect()); },
    [](Scene& s) { s.path.QuadraticBezierTo(s.Float(), s.Float(), s.Float(), s.Float()); },
    [](Scene& s) {
        s.path.CubicBezierTo(s.Float(), s.Float(), s.Float(), s.Float(), s.Float(), s.Float());
    },
    [](Scene& s) {
        s.path.ArcTo(s.Float(), s.Float(), s.Float(), s.Byte() % 2, s.Byte() % 2, s.Float(),
                     s.Float());
    },
    EditPath,
    MeasurePath,
};

// Without a mask, a region must be a plain rectangle or empty. With one, the mask must have byte
// pixels and exactly the box's size: a box of 1, 2, 34, 37 needs a mask of 33 x 35.
bool MaskFitsBox(const Region& region) {
    const CCA_Rect box = region.GetBBox();
    const CCA_Dib* mask = region.GetMaskF();
    if (!mask)
        return region.GetType() == CA_ClipType_Rect || box.IsEmpty();
    return HasBytePixels(mask) && PlacedAt(box.left, box.top, *mask).EqualRect(box);
}

}  // namespace

void Run(Input input) {
    // Installed before the scene exists, so that its bitmaps are already subject to the limit. A
    // refused block is reported as null, which exercises the library's handling of failed
    // allocations.
    CA_GetMemoryMgr()->Alloc = [](CA_MemoryMgr*, unsigned int size) {
        return size <= kMaxBlockBytes ? std::malloc(size) : nullptr;
    };
    Scene scene(input);
    // Sides run from 1 to 64, never 0: a byte of 70 gives 64 - 6 = 58.
    for (CCA_Dib& dib : scene.dibs)
        dib.Create(64 - scene.Byte() % 64, 64 - scene.Byte() % 64, scene.Format());
    // Gives the first region a mask while the second stays a rectangle, so both kinds are there
    // from the first step.
    scene.regions[0].IntersectMaskF(1, 2, MakeDib(33, 35, CA_DibFormat_Mask8).get());
    // An operation that runs out of input still finishes, with zeros for its remaining arguments.
    for (int done = 0; done < kMaxOperations && scene.AreLeft(); ++done) {
        scene.Pick(kOperations)(scene);
        // Checked after each step and not once at the end, so a failure points to the operation
        // that caused it.
        Require(std::all_of(scene.regions.begin(), scene.regions.end(), MaskFitsBox),
                "a region's mask is as large as its box");
    }
}

}  // namespace tessel::fuzz
