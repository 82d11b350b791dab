/*
 * Converts a FreeType outline to a path in ems. FT_Outline_Decompose() walks the contours and
 * hands each step to a static callback of PathBuilder, which gets the builder back from the user
 * pointer. Each callback first adds the points it is about to append to a count. Comparing that
 * count with the path's own at the end reveals an append that failed.
 */
#include <tessel/path.h>

#include "font/freetype_glyph.h"
#include "font/glyph_scale.h"
#include "foundation/buffer.h"

#include FT_OUTLINE_H

namespace tessel {
namespace {

CCA_GPoint InEms(const FT_Vector* point) {
    // This is 4096, so the point (2048, 1024) becomes (0.5, -0.25).
    constexpr float kUnitsPerEm = kNominalPixelsPerEm * kOutlineUnitsPerPixel;
    return {static_cast<float>(point->x) / kUnitsPerEm,
            static_cast<float>(-point->y) / kUnitsPerEm};
}

class PathBuilder {
public:
    explicit PathBuilder(CCA_Path& path) : m_path(path) {}

    // False when memory ran out, which a path shows only by lacking points.
    bool Trace(FT_Outline& outline) {
        static constexpr FT_Outline_Funcs kSteps = {Move, Line, Conic, Cubic, 0, 0};
        FT_Outline_Decompose(&outline, &kSteps, this);
        // Move() closes only the contour before it, so the last one is closed here. The comparison
        // below relies on closing adding no point.
        m_path.CloseFigure();
        return m_path.GetPointCount() == m_pointCount;
    }

private:
    static int Move(const FT_Vector* to, void* builder) {
        CCA_Path& path = Extend(builder, 1);
        const CCA_GPoint point = InEms(to);
        path.CloseFigure();
        path.MoveTo(point.x, point.y);
        return 0;
    }

    static int Line(const FT_Vector* to, void* builder) {
        const CCA_GPoint point = InEms(to);
        Extend(builder, 1).LineTo(point.x, point.y);
        return 0;
    }

    static int Conic(const FT_Vector* control, const FT_Vector* to, void* builder) {
        constexpr float kThird = 0.33333334F;
        CCA_Path& path = Extend(builder, 3);
        // The path is still empty here if the starting point could not be stored. There is no last
        // point to read then, and the count, already raised by 3, makes Trace() fail.
        if (path.IsEmpty())
            return 0;
        const CA_PathPoint last = path.GetPoint(path.GetPointCount() - 1);
        const CCA_GPoint c = InEms(control);
        const CCA_GPoint end = InEms(to);
        // The same curve as a cubic: each control point lies two thirds of the way from an end to
        // the conic's one. Start 0, control 0.3 and end 0.6 give 0.2, 0.4 and 0.6.
        path.CubicBezierTo((last.x + 2 * c.x) * kThird, (last.y + 2 * c.y) * kThird,
                           (2 * c.x + end.x) * kThird, (2 * c.y + end.y) * kThird, end.x, end.y);
        return 0;
    }

    static int Cubic(const FT_Vector* first, const FT_Vector* second, const FT_Vector* to,
                     void* builder) {
        const CCA_GPoint c1 = InEms(first);
        const CCA_GPoint c2 = InEms(second);
        const CCA_GPoint end = InEms(to);
        Extend(builder, 3).CubicBezierTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        return 0;
    }

    // The path, to which `count` points are about to be added.
    static CCA_Path& Extend(void* builder, int count) {
        auto& self = *static_cast<PathBuilder*>(builder);
        self.m_pointCount += count;
        return self.m_path;
    }

    CCA_Path& m_path;
    int m_pointCount = 0;
};

}  // namespace

std::unique_ptr<CCA_Path> PathOf(FT_Outline& outline) {
    auto path = MakeUnique<CCA_Path>();
    if (!path || !PathBuilder(*path).Trace(outline))
        return nullptr;
    return path;
}

}  // namespace tessel
