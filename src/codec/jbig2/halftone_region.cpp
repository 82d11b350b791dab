#include "codec/jbig2/halftone_region.h"

#include <algorithm>
#include <bit>

#include "codec/byte_order.h"
#include "codec/jbig2/generic_region.h"
#include "foundation/checked.h"

namespace tessel {
namespace {

struct Grid {
    std::uint32_t width = 0;   // HGW
    std::uint32_t height = 0;  // HGH
    std::int64_t x = 0;        // HGX, in 256ths of a pixel
    std::int64_t y = 0;        // HGY
    std::int64_t stepX = 0;    // HRX
    std::int64_t stepY = 0;    // HRY
};

// A run of grid rows or columns.
struct Columns {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t quotient = a / b;
    return quotient - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The `n` from 0 to `count` for which `start + n * step` lies in [lowest, highest].
Columns Solve(std::int64_t start, std::int64_t step, std::int64_t lowest, std::int64_t highest,
              std::int64_t count) {
    if (step == 0)
        return start >= lowest && start <= highest ? Columns{0, count} : Columns{};
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (step > 0) {
        first = -FloorDivide(start - lowest, step);
        last = FloorDivide(highest - start, step);
    } else {
        first = -FloorDivide(highest - start, -step);
        last = FloorDivide(start - lowest, -step);
    }
    return {std::clamp<std::int64_t>(first, 0, count),
            std::clamp<std::int64_t>(last + 1, 0, count)};
}

Columns Intersect(Columns a, Columns b) {
    const std::int64_t first = std::max(a.first, b.first);
    return {first, std::max(first, std::min(a.end, b.end))};
}

// Where a pattern's top left pixel may lie, in 256ths of a pixel, for it to touch the region.
struct Reach {
    std::int64_t left, right, top, bottom;
};

Reach ReachOf(std::int64_t patternWidth, std::int64_t patternHeight, const Jbig2Bitmap& region) {
    return {(1 - patternWidth) * 256, std::int64_t{region.Width()} * 256 - 1,
            (1 - patternHeight) * 256, std::int64_t{region.Height()} * 256 - 1};
}

// The cells of grid row `m` whose pattern can touch the region.
Columns CellsOnRegion(const Grid& grid, std::int64_t m, const Reach& reach) {
    return Intersect(
        Solve(grid.x + m * grid.stepY, grid.stepX, reach.left, reach.right, grid.width),
        Solve(grid.y + m * grid.stepX, -grid.stepY, reach.top, reach.bottom, grid.width));
}

// The grid rows that can have such cells: the first cell of a row lies left of the region's right
// edge and the last right of its left edge, the first below its top and the last above its bottom.
Columns RowsOnRegion(const Grid& grid, const Reach& reach) {
    constexpr std::int64_t kFar = std::int64_t{1} << 60;
    const std::int64_t last = grid.width == 0 ? 0 : grid.width - std::int64_t{1};
    const Columns across =
        Intersect(Solve(grid.x, grid.stepY, -kFar, reach.right, grid.height),
                  Solve(grid.x + last * grid.stepX, grid.stepY, reach.left, kFar, grid.height));
    const Columns down =
        Intersect(Solve(grid.y - last * grid.stepY, grid.stepX, -kFar, reach.bottom, grid.height),
                  Solve(grid.y, grid.stepX, reach.top, kFar, grid.height));
    return Intersect(across, down);
}

}  // namespace

bool DecodeHalftoneRegion(std::span<const std::uint8_t> data, const Jbig2Patterns& patterns,
                          Jbig2PixelBudget& budget, Jbig2Bitmap& region) {
    constexpr std::uint8_t kMmr = 0x01;
    constexpr std::uint8_t kSkips = 0x08;
    ByteCursor in(data);
    const std::uint8_t flags = in.U8();
    Grid grid;
    grid.width = BigEndian(in.Take(4));
    grid.height = BigEndian(in.Take(4));
    grid.x = static_cast<std::int32_t>(BigEndian(in.Take(4)));
    grid.y = static_cast<std::int32_t>(BigEndian(in.Take(4)));
    grid.stepX = BigEndian(in.Take(2));
    grid.stepY = BigEndian(in.Take(2));
    if (!in.Ok() || patterns.count == 0)
        return false;
    const auto combination = static_cast<Jbig2Combination>(std::min(flags >> 4 & 7, 4));
    region.Clear(flags >> 7);
    const std::int64_t patternWidth = patterns.width;
    const std::int64_t patternHeight = patterns.bitmap.Height();

    // Drawing the cells of a grid covers each pixel of the region a few times, unless the cells
    // pile up. The work is counted in pixels drawn and rows of cells looked at.
    const std::uint64_t area = (region.Width() + patternWidth) * (region.Height() + patternHeight);
    constexpr std::uint64_t kDrawsPerPixel = 16;
    constexpr std::uint64_t kAnyGrid = 1 << 16;
    std::uint64_t work = 0;
    const auto mayWork = [&](std::uint64_t steps) {
        work += steps;
        return work <= kDrawsPerPixel * area + kAnyGrid;
    };

    // The gray value of a cell is coded in planes of one bit, the most significant first, each in
    // Gray code against the one before.
    const int planeCount = std::bit_width(patterns.count - 1);
    Jbig2Bitmap planes[32];
    std::optional<Jbig2Bitmap> skip;
    GenericRegionParams params;
    params.templateId = flags >> 1 & 3;
    params.adaptive = GenericRegionParams::NominalAdaptive(params.templateId);
    // Only the rows of the grid that touch the region are drawn. Where arithmetic coding skips
    // the cells off the region, only those rows are coded at all; otherwise every row is, but for
    // the last plane, after which nothing is read.
    const bool mmr = flags & kMmr;
    const bool skips = (flags & kSkips) && !mmr;
    const Reach reach = ReachOf(patternWidth, patternHeight, region);
    const Columns rows = RowsOnRegion(grid, reach);
    const std::int64_t planeTop = skips ? rows.first : 0;
    const auto planeRows = static_cast<std::uint32_t>(skips ? rows.end - rows.first : grid.height);
    const auto lastPlaneRows = static_cast<std::uint32_t>(rows.end - planeTop);
    // The columns of those rows that can touch the region: only they are kept of each plane.
    Columns columns = {grid.width, 0};
    for (std::int64_t m = rows.first; m < rows.end; ++m) {
        const Columns cells = CellsOnRegion(grid, m, reach);
        if (!mayWork(1))
            return false;
        if (cells.first < cells.end)
            columns = {std::min(columns.first, cells.first), std::max(columns.end, cells.end)};
    }
    columns.end = std::max(columns.first, columns.end);
    if (skips) {
        if (!budget.Spend(std::uint64_t{grid.width} * planeRows))
            return false;
        skip = Jbig2Bitmap::Make(grid.width, planeRows, 1);
        if (!skip)
            return false;
        for (std::int64_t m = rows.first; m < rows.end; ++m) {
            const Columns cells = CellsOnRegion(grid, m, reach);
            if (!mayWork(1 + cells.end - cells.first))
                return false;
            if (cells.first == cells.end)
                continue;
            std::uint8_t* row = skip->Row(static_cast<std::uint32_t>(m - planeTop));
            if (!row)
                return false;
            for (std::int64_t n = cells.first; n < cells.end; ++n)
                row[n >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (n & 7)));
        }
        params.skip = &*skip;
    }
    std::span<const std::uint8_t> coded = data.subspan(in.Position());
    MqDecoder decoder(coded);
    Buffer<MqContext> contexts = MakeGenericContexts(params);
    if (!contexts)
        return false;
    const auto keptWidth = static_cast<std::uint32_t>(columns.end - columns.first);
    const auto keptRows = static_cast<std::uint32_t>(rows.end - rows.first);
    std::uint32_t decodedRows = planeCount == 0 ? planeRows : 0;
    for (int plane = planeCount - 1; plane >= 0; --plane) {
        const std::uint32_t height = plane == 0 ? lastPlaneRows : planeRows;
        if (!budget.Spend(std::uint64_t{grid.width} * height))
            return false;
        std::optional<Jbig2Bitmap> bits = Jbig2Bitmap::Make(grid.width, height);
        if (!bits)
            return false;
        if (mmr) {
            const std::optional<std::size_t> used = DecodeMmrRegion(coded, *bits);
            if (!used)
                return false;
            coded = coded.subspan(std::min(*used, coded.size()));
        } else if (!DecodeGenericRegion(params, decoder, contexts.data(), *bits)) {
            return false;
        }
        decodedRows = std::max(decodedRows, bits->StoredRows());
        std::optional<Jbig2Bitmap> kept =
            bits->Copy(columns.first, rows.first - planeTop, keptWidth, keptRows);
        if (!kept || (plane + 1 < planeCount &&
                      !kept->Combine(planes[plane + 1], 0, 0, Jbig2Combination::Xor)))
            return false;
        planes[plane] = std::move(*kept);
    }

    // Cells whose value the data never reached are not drawn.
    const std::int64_t drawnEnd = std::min(rows.end, planeTop + decodedRows);
    for (std::int64_t m = rows.first; m < drawnEnd; ++m) {
        const Columns cells = CellsOnRegion(grid, m, reach);
        if (!mayWork(1 + (cells.end - cells.first) * patternWidth * patternHeight))
            return false;
        for (std::int64_t n = cells.first; n < cells.end; ++n) {
            std::uint32_t gray = 0;
            for (int plane = 0; plane < planeCount; ++plane)
                gray |= static_cast<std::uint32_t>(
                            planes[plane].Pixel(n - columns.first, m - rows.first))
                        << plane;
            gray = std::min(gray, patterns.count - 1);
            const std::int64_t x = (grid.x + m * grid.stepY + n * grid.stepX) >> 8;
            const std::int64_t y = (grid.y + m * grid.stepX - n * grid.stepY) >> 8;
            const Jbig2Rect cell = {static_cast<std::uint32_t>(gray * patternWidth), 0,
                                    static_cast<std::uint32_t>(patternWidth),
                                    static_cast<std::uint32_t>(patternHeight)};
            if (!region.Combine(patterns.bitmap, cell, x, y, combination))
                return false;
        }
    }
    return true;
}

}  // namespace tessel
