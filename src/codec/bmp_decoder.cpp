/*
 * Decodes BMP pictures into bitmaps of one bit, one palette byte or four colour bytes per pixel.
 * ReadHeader() has to run first, as it fills the header fields that the other methods go by.
 * DecodeImage() then finds the masks, checks that pixels are there, allocates the bitmap, and
 * reads the palette and last the runs or rows. The reader's position links these steps: the
 * palette is read from where ReadMasks() stopped. Offsets count from Start(), not from the
 * beginning of the stream.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "codec/bmp_format.h"
#include "codec/bmp_rle.h"
#include "codec/codecs.h"
#include "codec/signatures.h"
#include "foundation/checked.h"
#include "graphics/pixel_types.h"

namespace tessel {
namespace {

constexpr std::uint32_t kPixelOffsetField = 10;
constexpr std::uint32_t kCoreHeaderSize = 12;
// The information header with the red, green and blue masks, and with the alpha mask too.
constexpr std::uint32_t kV2HeaderSize = 52;
constexpr std::uint32_t kV3HeaderSize = 56;
constexpr std::uint32_t kOs2HeaderSize = 64;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kCorePaletteEntrySize = 3;

// Where red, green and blue lie in a pixel of 16 bits or more.
using Masks = std::array<std::uint32_t, 3>;
constexpr Masks kMasks555 = {0x7C00, 0x03E0, 0x001F};
constexpr Masks kMasks888 = {0xFF0000, 0x00FF00, 0x0000FF};

// Turns one bit field into a byte. A narrow field is scaled up and a wide one keeps its top bits.
class Channel {
public:
    explicit Channel(std::uint32_t mask) : m_mask(mask) {
        // The larger shift wins. Mask 0x7C00 shifts by 10 to a field of at most 31, scaled by 8,
        // so 31 gives 248. Mask 0x3FF00000 has ten bits and shifts by 22, not 20, which leaves
        // eight bits and a scale of 1. A mask of 0 skips this, since a shift by its 32 zero bits
        // would be undefined, and its channel is always 0.
        if (mask != 0)
            m_shift = std::max<int>(std::countr_zero(mask), int(std::bit_width(mask)) - 8);
        // The field's greatest value times this stays below 256, so that a channel cannot spill
        // into the next one.
        m_scale = 256 / ((mask >> m_shift) + 1);
    }

    std::uint32_t operator()(std::uint32_t pixel) const {
        return ((pixel & m_mask) >> m_shift) * m_scale;
    }

private:
    std::uint32_t m_mask;
    int m_shift = 0;
    std::uint32_t m_scale;
};

// Loads a whole word for each pixel, so `source` has some bytes to spare at its end.
template <int kBytesPerPixel>
void ExpandColours(const std::uint8_t* source, const Masks& masks, int width,
                   std::uint8_t* target) {
    const auto load = [=](std::ptrdiff_t x) {
        // Cuts off what the four-byte load took from the next pixel: 0xFFFFFF stays for three
        // bytes, 0xFFFF for two.
        constexpr std::uint32_t kPixelBits = ~0U >> (32 - 8 * kBytesPerPixel);
        return BgraPixel::Load(source + kBytesPerPixel * x, 0) & kPixelBits;
    };
    if (masks == kMasks888)
        return WriteRow<BgrxPixel>(target, width, load);
    const Channel red(masks[0]);
    const Channel green(masks[1]);
    const Channel blue(masks[2]);
    WriteRow<BgrxPixel>(target, width, [=](std::ptrdiff_t x) {
        const std::uint32_t pixel = load(x);
        return MakeColour(red(pixel), green(pixel), blue(pixel));
    });
}

// A block at a time, because rows may be megabytes long.
void SwapRows(std::uint8_t* a, std::uint8_t* b, std::size_t size) {
    std::array<std::uint8_t, 4096> block;
    for (std::size_t done = 0; done < size; done += block.size()) {
        // The two rows must not overlap, since memcpy() moves them. Of 10,000 bytes the last turn
        // swaps 1,808.
        const std::size_t count = std::min(block.size(), size - done);
        std::memcpy(block.data(), a + done, count);
        std::memcpy(a + done, b + done, count);
        std::memcpy(b + done, block.data(), count);
    }
}

bool HasInfoHeader(std::uint32_t headerSize) {
    return headerSize == kBmpInfoHeaderSize || headerSize == kV2HeaderSize ||
           headerSize == kV3HeaderSize || headerSize == kOs2HeaderSize ||
           headerSize == kV4HeaderSize || headerSize == kV5HeaderSize;
}

bool IsSupported(BmpCompression compression, int bits) {
    switch (compression) {
        case BmpCompression::None:
            return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        case BmpCompression::Rle8:
            return bits == 8;
        case BmpCompression::Rle4:
            return bits == 4;
        case BmpCompression::BitFields:
            return bits == 16 || bits == 32;
    }
    return false;
}

CA_DibFormat FormatFor(int bitsPerPixel) {
    if (bitsPerPixel == 1)
        return CA_DibFormat_Palette1;
    // Four-bit pixels get a byte each, which ExpandRow() fills from the nibbles.
    return bitsPerPixel <= 8 ? CA_DibFormat_Palette8 : CA_DibFormat_Bgrx32;
}

class CCA_BmpDecoder final : public ImageDecoder {
    bool ReadHeader() override;
    Resolution GetResolution() override;
    // Leaves the reader behind the pixels, where the ICO decoder looks for its mask.
    DibPtr DecodeImage(const DecodeRequest&) override;

    std::optional<Masks> ReadMasks();
    bool HoldsPixels();
    bool ReadPalette(CCA_Dib& dib);
    bool SeekTo(std::uint64_t offset);
    bool ReadRuns(CCA_Dib& dib);
    bool ReadRows(const Masks& masks, CCA_Dib& dib);
    void ExpandRow(const std::uint8_t* source, const Masks& masks, std::uint8_t* target) const;

    bool IsTopDown() const { return m_info.height < 0; }

    BmpInfoHeader m_info;
    // Signed, so a stored offset of 2 GiB or more turns negative; HoldsPixels() and DecodeImage()
    // then go by the reader's position instead.
    std::int32_t m_pixelOffset = 0;
};

bool CCA_BmpDecoder::ReadHeader() {
    // The shortest headers come first, and tell whether there is more.
    std::array<std::uint8_t, kBmpHeadersSize> bytes;
    constexpr std::size_t kShortest = kBmpFileHeaderSize + kCoreHeaderSize;
    if (!Read(Reader(), std::span(bytes).first(kShortest)) || !StartsWith(bytes, kBmpSignature))
        return false;
    ByteCursor in(bytes);
    in.Seek(kPixelOffsetField);
    m_pixelOffset = in.I32();
    m_info = ReadBmpCoreHeader(in);
    if (HasInfoHeader(m_info.size)) {
        if (!Read(Reader(), std::span(bytes).subspan(kShortest)))
            return false;
        in.Seek(kBmpFileHeaderSize);
        m_info = ReadBmpInfoHeader(in);
    }
    // Taken in 64 bits, because the height -2147483648 has no positive counterpart in 32; it
    // saturates.
    SetSize(m_info.width, SaturateToInt(std::abs(std::int64_t{m_info.height})));
    return m_info.planes == 1 && IsSupported(m_info.compression, m_info.bitsPerPixel);
}

Resolution CCA_BmpDecoder::GetResolution() {
    return Resolution::FromDotsPerMetre(static_cast<float>(m_info.xPixelsPerMetre),
                                        static_cast<float>(m_info.yPixelsPerMetre));
}

DibPtr CCA_BmpDecoder::DecodeImage(const DecodeRequest&) {
    if (RemainingBytes(Reader()) == 0)
        return nullptr;
    const std::optional<Masks> masks = ReadMasks();
    if (!masks || !HoldsPixels())
        return nullptr;
    DibPtr dib = MakeDib(GetWidth(), GetHeight(), FormatFor(m_info.bitsPerPixel));
    if (!dib || (dib->GetPaletteSize() > 0 && !ReadPalette(*dib)))
        return nullptr;

    // The pixel offset can only skip bytes forward. One that points at or before the present
    // position is ignored, and the pixels are taken from right behind the palette.
    const bool hasGap = m_pixelOffset > std::int64_t{Reader().GetPosition()} - Start();
    if (hasGap && !SeekTo(m_pixelOffset))
        return nullptr;
    const bool hasRuns =
        m_info.compression == BmpCompression::Rle8 || m_info.compression == BmpCompression::Rle4;
    return (hasRuns ? ReadRuns(*dib) : ReadRows(*masks, *dib)) ? std::move(dib) : nullptr;
}

// Leaves the reader behind the header and the masks. A long header has them inside, and a short
// one is followed by them when they are needed.
std::optional<Masks> CCA_BmpDecoder::ReadMasks() {
    const bool hasBitFields = m_info.compression == BmpCompression::BitFields;
    // Where the masks start when they follow the header: a 40-byte header with bit fields has 12
    // bytes of them from 40 on.
    std::uint32_t offset = m_info.size;
    std::size_t size = hasBitFields ? sizeof(Masks) : 0;
    if (m_info.size >= kV4HeaderSize) {
        // Reads on to the end of the header, 68 bytes of a 108-byte one and 84 of a 124-byte one.
        // That moves the reader behind it even when the masks are not used.
        offset = kBmpInfoHeaderSize;
        size = (m_info.size == kV5HeaderSize ? kV5HeaderSize : kV4HeaderSize) - offset;
    } else if (m_info.size == kV2HeaderSize || m_info.size == kV3HeaderSize) {
        offset = kBmpInfoHeaderSize;
        size = m_info.size - offset;
    }
    std::array<std::uint8_t, kV5HeaderSize - kBmpInfoHeaderSize> bytes = {};
    if (!SeekTo(kBmpFileHeaderSize + offset) || !Read(Reader(), std::span(bytes).first(size)))
        return std::nullopt;

    // Only the longest header fills these last four bytes; for the others they are still zero from
    // the initialisation, and the test passes.
    const std::uint32_t reserved = ByteCursor(std::span(bytes).last<4>()).U32();
    if (reserved != 0)
        return std::nullopt;
    if (!hasBitFields)
        return m_info.bitsPerPixel == 16 ? kMasks555 : kMasks888;
    ByteCursor in(bytes);
    const Masks masks = {in.U32(), in.U32(), in.U32()};
    return std::ranges::count(masks, ~0U) == 0 ? std::optional(masks) : std::nullopt;
}

// Whether the file goes on past the palette and the pixel offset for at least a row of pixels, or a
// byte of runs. A picture of which the file holds nothing would be made up, so this is known
// before the bitmap is allocated.
bool CCA_BmpDecoder::HoldsPixels() {
    std::uint64_t start = Reader().GetPosition();
    if (m_info.bitsPerPixel <= 8) {
        const auto declared = static_cast<std::int32_t>(m_info.coloursUsed);
        // No count means a full palette: 16 entries for four bits, or 64 bytes at four bytes an
        // entry. A negative count takes no room, just as ReadPalette() reads nothing for it.
        const std::int64_t count = declared == 0 ? 1 << m_info.bitsPerPixel : declared;
        const std::size_t entrySize =
            m_info.size == kCoreHeaderSize ? kCorePaletteEntrySize : kBmpPaletteEntrySize;
        start += static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)) * entrySize;
    }
    if (m_pixelOffset >= 0)
        start = std::max<std::uint64_t>(start, std::uint64_t{Start()} + m_pixelOffset);
    const bool hasRuns =
        m_info.compression == BmpCompression::Rle8 || m_info.compression == BmpCompression::Rle4;
    const std::uint64_t least =
        hasRuns ? 1 : BmpRowSize(static_cast<std::uint32_t>(m_info.width), m_info.bitsPerPixel);
    // The first test keeps the unsigned subtraction from wrapping when the file ends before the
    // pixels.
    return start <= Reader().GetSize() && Reader().GetSize() - start >= least;
}

bool CCA_BmpDecoder::ReadPalette(CCA_Dib& dib) {
    const auto declared = static_cast<std::int32_t>(m_info.coloursUsed);
    const int count = declared == 0 ? 1 << m_info.bitsPerPixel : declared;
    if (count > kBmpMaxPaletteSize || !HoldPalette(dib))
        return false;
    if (count < 0)
        return true;

    const std::size_t entrySize =
        m_info.size == kCoreHeaderSize ? kCorePaletteEntrySize : kBmpPaletteEntrySize;
    std::array<std::uint8_t, kBmpMaxPaletteBytes> bytes = {};
    if (!Read(Reader(), std::span(bytes).first(count * entrySize)))
        return false;
    ByteCursor in(bytes);
    // The whole declared palette was read, to bring the reader behind it, but a one-bit bitmap
    // takes only two of 16 entries.
    for (int i = 0; i < std::min(count, dib.GetPaletteSize()); ++i) {
        // A three-byte entry is loaded together with the byte after it, whose place Opaque() fills
        // with full alpha.
        in.Seek(i * entrySize);
        dib.SetPaletteEntry(i, Opaque(in.U32()));
    }
    return RemainingBytes(Reader()) > 0;
}

bool CCA_BmpDecoder::SeekTo(std::uint64_t offset) {
    // A sum beyond the range of the reader's positions fails instead of wrapping round to an
    // earlier byte.
    const auto position = CheckedAdd<unsigned int>(Start(), offset);
    return position && Reader().SetPosition(*position);
}

// Turns only the rows that the runs reached, because the others are blank either way.
bool CCA_BmpDecoder::ReadRuns(CCA_Dib& dib) {
    const std::optional<int> reached = DecodeBmpRuns(Reader(), m_info.compression, dib);
    if (!reached)
        return false;
    const int height = dib.GetHeight();
    // Runs fill the bitmap from the bottom up. With 10 rows of which 3 were reached, 0 and 9, 1
    // and 8, 2 and 7 change places. Going past half the height would swap rows back.
    for (int y = 0; IsTopDown() && y < std::min(*reached, height / 2); ++y)
        SwapRows(dib.GetScanline(y), dib.GetScanline(height - 1 - y), dib.GetPitch());
    return true;
}

// The rows that the file lacks stay blank.
bool CCA_BmpDecoder::ReadRows(const Masks& masks, CCA_Dib& dib) {
    const std::size_t rowSize = BmpRowSize(dib.GetWidth(), m_info.bitsPerPixel);
    const int height = dib.GetHeight();
    // Counts whole rows only, so a row that is cut off is left blank.
    const auto rows = std::min<std::int64_t>(height, RemainingBytes(Reader()) / rowSize);
    if (rows == 0)
        return true;
    // The spare bytes are for ExpandColours(), whose load of a last three-byte pixel reaches one
    // byte further: with 4 pixels in 12 bytes it takes bytes 9 to 12.
    const auto row = Buffer<std::uint8_t>::Zeroed(rowSize + sizeof(std::uint32_t));
    if (!row)
        return false;
    // Rows are stored from the bottom up unless the height is negative: the first of three goes to
    // scanline 2. A read that fails midway ends the loop and still counts as success.
    for (int y = 0; y < rows && Read(Reader(), row.span().first(rowSize)); ++y)
        ExpandRow(row.data(), masks, dib.GetScanline(IsTopDown() ? y : height - 1 - y));
    return true;
}

void CCA_BmpDecoder::ExpandRow(const std::uint8_t* source, const Masks& masks,
                               std::uint8_t* target) const {
    const int width = m_info.width;
    switch (m_info.bitsPerPixel) {
        case 4:
            for (int x = 0; x < width; ++x)
                target[x] = NibbleOf(source[x / 2], x);
            break;
        case 16:
            ExpandColours<2>(source, masks, width, target);
            break;
        case 24:
            ExpandColours<3>(source, masks, width, target);
            break;
        case 32:
            ExpandColours<4>(source, masks, width, target);
            break;
        default:
            // One-bit and eight-bit rows are laid out as in the bitmap, so they are copied whole
            // with their padding, and the bitmap's rows must be long enough for it.
            std::copy_n(source, BmpRowSize(width, m_info.bitsPerPixel), target);
    }
}

}  // namespace

DecoderPtr MakeBmpDecoder() {
    return MakeUnique<CCA_BmpDecoder>();
}

}  // namespace tessel
