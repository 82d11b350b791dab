#include "codec/jbig2/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "graphics/dib_util.h"

namespace tessel {
namespace {

// What one pixel becomes.
int CombinePixel(int below, int above, Jbig2Combination how) {
    switch (how) {
        case Jbig2Combination::Or:
            return below | above;
        case Jbig2Combination::And:
            return below & above;
        case Jbig2Combination::Xor:
            return below ^ above;
        case Jbig2Combination::Xnor:
            return 1 ^ below ^ above;
        case Jbig2Combination::Replace:
            return above;
    }
    return below;
}

// Puts the bits of `source` into those of `target` that `mask` selects, a byte or a word of them.
template <Jbig2Combination How, class Bits>
Bits CombineBits(Bits target, Bits source, Bits mask) {
    Bits result = source;
    if constexpr (How == Jbig2Combination::Or)
        result = target | source;
    else if constexpr (How == Jbig2Combination::And)
        result = target & source;
    else if constexpr (How == Jbig2Combination::Xor)
        result = target ^ source;
    else if constexpr (How == Jbig2Combination::Xnor)
        result = ~(target ^ source);
    return static_cast<Bits>((target & ~mask) | (result & mask));
}

std::uint8_t CombineBits(std::uint8_t target, std::uint8_t source, std::uint8_t mask,
                         Jbig2Combination how) {
    switch (how) {
        case Jbig2Combination::Or:
            return CombineBits<Jbig2Combination::Or, std::uint8_t>(target, source, mask);
        case Jbig2Combination::And:
            return CombineBits<Jbig2Combination::And, std::uint8_t>(target, source, mask);
        case Jbig2Combination::Xor:
            return CombineBits<Jbig2Combination::Xor, std::uint8_t>(target, source, mask);
        case Jbig2Combination::Xnor:
            return CombineBits<Jbig2Combination::Xnor, std::uint8_t>(target, source, mask);
        case Jbig2Combination::Replace:
            break;
    }
    return CombineBits<Jbig2Combination::Replace, std::uint8_t>(target, source, mask);
}

// Eight bytes as one number, the first byte on top, and back.
std::uint64_t LoadWord(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
}

void StoreWord(std::uint8_t* bytes, std::uint64_t word) {
    word = std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    std::memcpy(bytes, &word, sizeof word);
}

// The bits of byte `byte` that stand for pixels `to` to `end`.
std::uint8_t PixelsOfByte(std::int64_t byte, std::int64_t to, std::int64_t end) {
    const std::int64_t from = std::max(to, byte * 8);
    const std::int64_t until = std::min(end, byte * 8 + 8);
    return static_cast<std::uint8_t>((0xFF >> (from - byte * 8)) &
                                     (0xFF << (byte * 8 + 8 - until)));
}

// Eight pixels of a row from pixel `first` on, which may lie before or after it; 0 outside.
std::uint8_t GatherByte(const std::uint8_t* row, std::int64_t rowBytes, std::int64_t first) {
    const std::int64_t byte = first >> 3;
    const int shift = static_cast<int>(first & 7);
    const unsigned int high = byte >= 0 && byte < rowBytes ? row[byte] : 0;
    const unsigned int low = byte + 1 >= 0 && byte + 1 < rowBytes ? row[byte + 1] : 0;
    return static_cast<std::uint8_t>((high << 8 | low) >> (8 - shift));
}

// Puts `count` pixels of `source`, a row of `sourceBytes`, from pixel `first` on, onto `target`
// from pixel `to` on. The bytes at the ends are masked and read with care; those between, which are
// most of a wide symbol, are not.
template <Jbig2Combination How>
void CombineRow(std::uint8_t* target, std::int64_t to, const std::uint8_t* source,
                std::int64_t sourceBytes, std::int64_t first, std::int64_t count) {
    const std::int64_t end = to + count;
    const std::int64_t shift = first - to;
    const std::int64_t firstByte = to >> 3;
    const std::int64_t lastByte = (end - 1) >> 3;
    const auto edge = [&](std::int64_t byte) {
        target[byte] =
            CombineBits<How>(target[byte], GatherByte(source, sourceBytes, byte * 8 + shift),
                             PixelsOfByte(byte, to, end));
    };
    edge(firstByte);
    if (lastByte == firstByte)
        return;
    const int offset = static_cast<int>(shift & 7);
    const std::uint8_t* from = source + (((firstByte + 1) * 8 + shift) >> 3);
    std::int64_t byte = firstByte + 1;
    // Eight bytes at a time while a whole eight lie between the edges. The source byte after them
    // holds pixels of the next byte, which lies inside the source too.
    for (; byte + 8 <= lastByte; byte += 8, from += 8) {
        const std::uint64_t high = LoadWord(from);
        const std::uint64_t bits = offset ? high << offset | from[8] >> (8 - offset) : high;
        StoreWord(target + byte, CombineBits<How, std::uint64_t>(LoadWord(target + byte), bits,
                                                                 ~std::uint64_t{0}));
    }
    for (; byte < lastByte; ++byte, ++from) {
        // The last pixel of the byte lies inside the source, so its first byte does too; the next
        // one only matters when the bits are shifted.
        const unsigned int high = from[0];
        const unsigned int low = offset ? from[1] : 0;
        const auto bits = static_cast<std::uint8_t>((high << 8 | low) >> (8 - offset));
        target[byte] = CombineBits<How, std::uint8_t>(target[byte], bits, 0xFF);
    }
    edge(lastByte);
}

// Up to eight bytes as one number, the first byte on top.
std::uint64_t LoadBits(const std::uint8_t* bytes, int count, bool haveEight) {
    std::uint64_t word = 0;
    if (haveEight)
        return LoadWord(bytes);
    for (int i = 0; i < count; ++i)
        word |= std::uint64_t{bytes[i]} << (56 - 8 * i);
    return word;
}

void StoreBits(std::uint8_t* bytes, int count, std::uint64_t word) {
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
}

template <Jbig2Combination How>
void CombineRows(std::uint8_t* target, std::size_t targetPitch, std::int64_t to,
                 const std::uint8_t* source, std::size_t sourcePitch, std::int64_t sourceBytes,
                 std::int64_t first, std::int64_t count, std::int64_t rows) {
    // A row of a symbol of up to 56 pixels, which is most of them, is one number wherever it
    // lands: it is read, moved and put down in one step.
    const int sourceShift = static_cast<int>(first & 7);
    const int targetShift = static_cast<int>(to & 7);
    if (count > 56 || targetShift + count > 64) {
        for (std::int64_t row = 0; row < rows; ++row, target += targetPitch, source += sourcePitch)
            CombineRow<How>(target, to, source, sourceBytes, first, count);
        return;
    }
    const int sourceCount = static_cast<int>((sourceShift + count + 7) >> 3);
    const int targetCount = static_cast<int>((targetShift + count + 7) >> 3);
    const std::uint8_t* from = source + (first >> 3);
    std::uint8_t* into = target + (to >> 3);
    const bool wholeSource = (first >> 3) + 8 <= static_cast<std::int64_t>(sourcePitch);
    // The bytes beyond the pixels are put back as they were.
    const bool wholeTarget = (to >> 3) + 8 <= static_cast<std::int64_t>(targetPitch);
    const std::uint64_t pixels = ~std::uint64_t{0} << (64 - count);
    const std::uint64_t mask = pixels >> targetShift;
    for (std::int64_t row = 0; row < rows; ++row, into += targetPitch, from += sourcePitch) {
        const std::uint64_t bits =
            (LoadBits(from, sourceCount, wholeSource) << sourceShift) & pixels;
        if (wholeTarget) {
            StoreWord(into,
                      CombineBits<How, std::uint64_t>(LoadWord(into), bits >> targetShift, mask));
            continue;
        }
        const std::uint64_t under = LoadBits(into, targetCount, false);
        StoreBits(into, targetCount,
                  CombineBits<How, std::uint64_t>(under, bits >> targetShift, mask));
    }
}

// `rows` rows, each as CombineRow() does it, with the operator chosen once.
void CombineRows(std::uint8_t* target, std::size_t targetPitch, std::int64_t to,
                 const std::uint8_t* source, std::size_t sourcePitch, std::int64_t sourceBytes,
                 std::int64_t first, std::int64_t count, std::int64_t rows, Jbig2Combination how) {
    switch (how) {
        case Jbig2Combination::Or:
            return CombineRows<Jbig2Combination::Or>(target, targetPitch, to, source, sourcePitch,
                                                     sourceBytes, first, count, rows);
        case Jbig2Combination::And:
            return CombineRows<Jbig2Combination::And>(target, targetPitch, to, source, sourcePitch,
                                                      sourceBytes, first, count, rows);
        case Jbig2Combination::Xor:
            return CombineRows<Jbig2Combination::Xor>(target, targetPitch, to, source, sourcePitch,
                                                      sourceBytes, first, count, rows);
        case Jbig2Combination::Xnor:
            return CombineRows<Jbig2Combination::Xnor>(target, targetPitch, to, source, sourcePitch,
                                                       sourceBytes, first, count, rows);
        case Jbig2Combination::Replace:
            return CombineRows<Jbig2Combination::Replace>(
                target, targetPitch, to, source, sourcePitch, sourceBytes, first, count, rows);
    }
}

void CombineRowWithConstant(std::uint8_t* target, std::int64_t to, std::int64_t count, int pixel,
                            Jbig2Combination how) {
    const std::uint8_t bits = pixel ? 0xFF : 0x00;
    const std::int64_t end = to + count;
    const std::int64_t firstByte = to >> 3;
    const std::int64_t lastByte = (end - 1) >> 3;
    const auto edge = [&](std::int64_t byte) {
        target[byte] = CombineBits(target[byte], bits, PixelsOfByte(byte, to, end), how);
    };
    edge(firstByte);
    if (lastByte == firstByte)
        return;
    // A whole row of one value is most often a run of bytes of one value.
    std::uint8_t* from = target + firstByte + 1;
    const auto length = static_cast<std::size_t>(lastByte - firstByte - 1);
    if (how == Jbig2Combination::Replace || (how == Jbig2Combination::Or && pixel) ||
        (how == Jbig2Combination::And && !pixel)) {
        std::memset(from, bits, length);
    } else if ((how == Jbig2Combination::Xor && pixel) ||
               (how == Jbig2Combination::Xnor && !pixel)) {
        std::transform(from, from + length, from,
                       [](std::uint8_t byte) { return static_cast<std::uint8_t>(~byte); });
    }
    edge(lastByte);
}

}  // namespace

std::optional<Jbig2Bitmap> Jbig2Bitmap::Make(std::uint32_t width, std::uint32_t height, int fill) {
    Jbig2Bitmap bitmap;
    if (width == 0 || height == 0)
        return bitmap;
    if (!FitsDibLimit(width, height, CA_DibFormat_Palette1))
        return std::nullopt;
    bitmap.m_width = width;
    bitmap.m_height = height;
    bitmap.m_pitch =
        static_cast<std::size_t>(PitchOf(static_cast<int>(width), CA_DibFormat_Palette1));
    bitmap.m_fill = fill ? 1 : 0;
    return bitmap;
}

std::uint8_t* Jbig2Bitmap::Row(std::uint32_t y) {
    if (y >= m_height || !StoreRows(y + 1))
        return nullptr;
    return m_rows.data() + y * m_pitch;
}

bool Jbig2Bitmap::StoreRows(std::uint32_t count) {
    count = std::min(count, m_height);
    if (count <= m_storedRows)
        return true;
    // The first white rows come cleared from the system, and stay untouched where nothing draws.
    if (m_storedRows == 0 && m_fill == 0) {
        m_rows = Buffer<std::uint8_t>::Zeroed(std::uint64_t{count} * m_pitch);
        if (!m_rows)
            return false;
        m_storedRows = count;
        return true;
    }
    const std::size_t capacity = m_pitch ? m_rows.size() / m_pitch : 0;
    if (count > capacity) {
        // Growing by half again keeps the copies in proportion to the rows.
        const std::uint64_t rows =
            std::clamp<std::uint64_t>(capacity + capacity / 2, count, m_height);
        if (!m_rows.Resize(rows * m_pitch))
            return false;
    }
    const std::size_t rowBytes = (m_width + std::size_t{7}) / 8;
    for (std::uint32_t y = m_storedRows; y < count; ++y) {
        std::uint8_t* row = m_rows.data() + y * m_pitch;
        std::memset(row, m_fill ? 0xFF : 0x00, rowBytes);
        std::memset(row + rowBytes, 0, m_pitch - rowBytes);
        if (m_fill && m_width % 8)
            row[rowBytes - 1] = static_cast<std::uint8_t>(0xFF << (8 - m_width % 8));
    }
    m_storedRows = count;
    return true;
}

bool Jbig2Bitmap::StoreAllRows() {
    return StoreRows(m_height);
}

void Jbig2Bitmap::Clear(int fill) {
    m_rows = {};
    m_storedRows = 0;
    m_fill = fill ? 1 : 0;
}

bool Jbig2Bitmap::Combine(const Jbig2Bitmap& source, std::int64_t x, std::int64_t y,
                          Jbig2Combination how) {
    return Combine(source, {0, 0, source.Width(), source.Height()}, x, y, how);
}

bool Jbig2Bitmap::Combine(const Jbig2Bitmap& source, const Jbig2Rect& part, std::int64_t x,
                          std::int64_t y, Jbig2Combination how) {
    // The part is cut to the source, then the place to this bitmap.
    const std::int64_t partX = std::min<std::int64_t>(part.x, source.Width());
    const std::int64_t partY = std::min<std::int64_t>(part.y, source.Height());
    const std::int64_t partWidth = std::min<std::int64_t>(part.width, source.Width() - partX);
    const std::int64_t partHeight = std::min<std::int64_t>(part.height, source.Height() - partY);
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(x + partWidth, m_width);
    const std::int64_t bottom = std::min<std::int64_t>(y + partHeight, m_height);
    if (left >= right || top >= bottom)
        return true;
    const auto sourceBytes = static_cast<std::int64_t>(source.Pitch());
    const std::int64_t first = partX + left - x;
    // First the rows that the source stores, all at once; then those of its fill.
    const std::int64_t storedEnd =
        std::clamp<std::int64_t>(y + std::int64_t{source.StoredRows()} - partY, top, bottom);
    // Ones stay ones under OR, and zeros stay zeros under AND.
    const bool absorbs = (how == Jbig2Combination::Or && m_fill == 1) ||
                         (how == Jbig2Combination::And && m_fill == 0);
    const std::int64_t drawnEnd =
        absorbs ? std::min<std::int64_t>(storedEnd, m_storedRows) : storedEnd;
    if (top < drawnEnd) {
        if (!StoreRows(static_cast<std::uint32_t>(drawnEnd)))
            return false;
        const std::uint8_t* bits = source.m_rows.data() + (partY + top - y) * source.m_pitch;
        std::uint8_t* out = m_rows.data() + top * m_pitch;
        CombineRows(out, m_pitch, left, bits, source.m_pitch, sourceBytes, first, right - left,
                    drawnEnd - top, how);
    }
    for (std::int64_t row = storedEnd; row < bottom; ++row) {
        const int pixel = source.Fill();
        const bool changesNothing =
            how == Jbig2Combination::Replace
                ? false
                : CombinePixel(0, pixel, how) == 0 && CombinePixel(1, pixel, how) == 1;
        if (changesNothing)
            break;  // Every row below is the same.
        const auto target = static_cast<std::uint32_t>(row);
        const int result = CombinePixel(m_fill, pixel, how);
        if (target >= m_storedRows && result == m_fill)
            continue;
        // What covers every row that is not stored makes them all one new value at no cost.
        if (target == m_storedRows && bottom == m_height && left == 0 && right == m_width) {
            m_fill = result;
            break;
        }
        std::uint8_t* out = Row(target);
        if (!out)
            return false;
        CombineRowWithConstant(out, left, right - left, pixel, how);
    }
    return true;
}

std::optional<Jbig2Bitmap> Jbig2Bitmap::Copy(std::int64_t x, std::int64_t y, std::uint32_t width,
                                             std::uint32_t height) const {
    std::optional<Jbig2Bitmap> copy = Make(width, height);
    if (copy && !copy->Combine(*this, -x, -y, Jbig2Combination::Replace))
        return std::nullopt;
    return copy;
}

std::uint8_t* Jbig2Bitmap::ReleaseRows() {
    // White rows come cleared from the system, untouched, and only the stored ones are copied.
    if (m_fill == 0 && m_storedRows < m_height) {
        Buffer<std::uint8_t> rows = Buffer<std::uint8_t>::Zeroed(std::uint64_t{m_height} * m_pitch);
        if (!rows)
            return nullptr;
        if (m_storedRows > 0)
            std::memcpy(rows.data(), m_rows.data(), m_storedRows * m_pitch);
        m_rows = std::move(rows);
        m_storedRows = m_height;
    }
    if (!StoreRows(m_height))
        return nullptr;
    std::uint8_t* rows = m_rows.Release();
    *this = {};
    return rows;
}

}  // namespace tessel
