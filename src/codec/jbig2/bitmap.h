// The one-bit pictures that JBIG2 regions, symbols and pages are made of.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/buffer.h"

namespace tessel {

// How a region is put onto what lies under it (ITU-T T.88, 6.4.10 and 7.4.1.5).
enum class Jbig2Combination : std::uint8_t {
    Or = 0,
    And = 1,
    Xor = 2,
    Xnor = 3,
    Replace = 4,
};

// Pixels inside a bitmap, or a rectangle of them.
struct Jbig2Rect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One bit a pixel, 1 for black, the first pixel of a row in the top bit of its first byte, and rows
// a multiple of four bytes apart, as in a one-bit CCA_Dib. The bits after the last pixel of a row
// are always 0.
//
// Rows are stored from the top down as far as somebody has written; every row below them has the
// bitmap's fill value. So a region that its data never reach costs no memory, and a page can be
// handed to a CCA_Dib without a copy. Writing a row may move the rows above it: hold no row pointer
// across a call that writes.
class Jbig2Bitmap {
public:
    Jbig2Bitmap() = default;

    // A bitmap of `fill` that holds no memory yet; nothing when its rows would exceed the bitmap
    // limit. A width or height of 0 gives an empty bitmap.
    [[nodiscard]] static std::optional<Jbig2Bitmap> Make(std::uint32_t width, std::uint32_t height,
                                                         int fill = 0);

    std::uint32_t Width() const { return m_width; }
    std::uint32_t Height() const { return m_height; }
    std::size_t Pitch() const { return m_pitch; }
    bool IsEmpty() const { return m_width == 0 || m_height == 0; }
    int Fill() const { return m_fill; }

    // The rows from the top that memory holds; those below are all Fill().
    std::uint32_t StoredRows() const { return m_storedRows; }

    // Null for a row that is not stored.
    const std::uint8_t* StoredRow(std::uint32_t y) const {
        return y < m_storedRows ? m_rows.data() + y * m_pitch : nullptr;
    }

    // Stores the rows down to `y` if need be. Null when memory runs out.
    [[nodiscard]] std::uint8_t* Row(std::uint32_t y);
    [[nodiscard]] bool StoreRows(std::uint32_t count);
    // Stores every row at once. A bitmap of zeros then takes memory that nobody has touched, which
    // costs nothing where nothing is drawn.
    [[nodiscard]] bool StoreAllRows();

    // 0 outside the bitmap.
    int Pixel(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0;
        const std::uint8_t* row = StoredRow(static_cast<std::uint32_t>(y));
        return row ? row[x >> 3] >> (7 - (x & 7)) & 1 : m_fill;
    }

    // Makes every pixel `fill` and lets the memory go.
    void Clear(int fill);

    // Drops the rows from `height` down.
    void ShrinkHeight(std::uint32_t height) {
        m_height = std::min(m_height, height);
        m_storedRows = std::min(m_storedRows, m_height);
    }

    // Puts `part` of `source` (all of it by default) with its top left pixel at (x, y), as far as
    // it falls inside this bitmap. False when memory runs out.
    [[nodiscard]] bool Combine(const Jbig2Bitmap& source, std::int64_t x, std::int64_t y,
                               Jbig2Combination how);
    [[nodiscard]] bool Combine(const Jbig2Bitmap& source, const Jbig2Rect& part, std::int64_t x,
                               std::int64_t y, Jbig2Combination how);

    // A copy of the pixels of `part`, which may reach beyond the bitmap: those pixels are 0.
    // Nothing when memory runs out.
    [[nodiscard]] std::optional<Jbig2Bitmap> Copy(std::int64_t x, std::int64_t y,
                                                  std::uint32_t width, std::uint32_t height) const;

    // Stores every row and hands them over, Height() times Pitch() bytes to release with
    // CA_FreeMemory; null when memory runs out. The bitmap is empty afterwards.
    [[nodiscard]] std::uint8_t* ReleaseRows();

private:
    Buffer<std::uint8_t> m_rows;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::size_t m_pitch = 0;
    std::uint32_t m_storedRows = 0;
    int m_fill = 0;
};

}  // namespace tessel
