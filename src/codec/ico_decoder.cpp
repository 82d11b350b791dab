#include <array>

#include "codec/bmp_format.h"
#include "codec/codecs.h"
#include "codec/signatures.h"
#include "foundation/checked.h"
#include "graphics/pixel_types.h"

namespace tessel {
namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint16_t kMaxBitsPerPixel = 32;
// Only 32-bit images have an alpha channel, in the fourth byte of each pixel.
constexpr unsigned int kAlphaBits = 32;
constexpr std::size_t kAlphaByte = 3;

// An entry of the directory. Where it holds 0 for a size or a depth, the image's header tells.
struct IconEntry {
    std::uint8_t width;
    std::uint8_t height;
    std::uint8_t colourCount;
    std::uint8_t reserved;
    std::uint16_t planes;
    std::uint16_t bitsPerPixel;
    std::uint32_t imageSize;
    std::uint32_t imageOffset;
};

IconEntry ReadEntry(ByteCursor& in) {
    return {in.U8(), in.U8(), in.U8(), in.U8(), in.U16(), in.U16(), in.U32(), in.U32()};
}

// The header of an icon's image, as a BMP file needs it.
BmpInfoHeader CompleteHeader(BmpInfoHeader info, const IconEntry& entry) {
    info.size = kBmpInfoHeaderSize;
    info.planes = 1;
    if (entry.width != 0)
        info.width = entry.width;
    // The header counts the rows of the mask too.
    info.height = entry.height != 0 ? entry.height : info.height / 2;
    if (info.bitsPerPixel == 0)
        info.bitsPerPixel = entry.bitsPerPixel;
    return info;
}

std::uint32_t PaletteSize(const BmpInfoHeader& info) {
    if (info.bitsPerPixel > 8)
        return 0;
    return info.coloursUsed != 0 ? info.coloursUsed : 1U << info.bitsPerPixel;
}

// Makes the pixels whose bit is set transparent. The mask's rows run from the bottom up.
void ApplyMask(std::span<const std::uint8_t> mask, CCA_Dib& dib) {
    const std::size_t rowSize = BmpRowSize(dib.GetWidth(), 1);
    for (int y = 0; y < dib.GetHeight(); ++y) {
        const std::uint8_t* bits = &mask[(dib.GetHeight() - 1 - y) * rowSize];
        for (int x = 0; x < dib.GetWidth(); ++x) {
            if (BitPixel::Load(bits, x))
                BgraPixel::Store(dib.GetScanline(y), x, 0);
        }
    }
}

// The fourth bytes of a 32-bit image's rows, in the order that the file stores them. All 0 means
// that the image leaves its transparency to the mask.
bool HasAlpha(std::span<const std::uint8_t> rows) {
    for (std::size_t i = kAlphaByte; i < rows.size(); i += sizeof(std::uint32_t)) {
        if (rows[i] != 0)
            return true;
    }
    return false;
}

DibPtr WithAlpha(const CCA_Dib& dib, std::span<const std::uint8_t> rows, bool isTopDown) {
    DibPtr result(dib.CloneConvert(CA_DibFormat_Bgra32, nullptr));
    if (!result)
        return nullptr;
    const std::size_t rowSize = BmpRowSize(dib.GetWidth(), kAlphaBits);
    for (int y = 0; y < result->GetHeight(); ++y) {
        const int stored = isTopDown ? y : result->GetHeight() - 1 - y;
        const std::uint8_t* source = &rows[stored * rowSize];
        std::uint8_t* target = result->GetScanline(y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(result->GetWidth()); ++x) {
            const std::size_t alpha = x * sizeof(std::uint32_t) + kAlphaByte;
            target[alpha] = source[alpha];
        }
    }
    return result;
}

class CCA_IcoDecoder final : public ImageDecoder {
    bool ReadHeader() override;
    DibPtr DecodeImage(const DecodeRequest&) override;

    DibPtr DecodeBitmap(const BmpInfoHeader& info);
    ReaderPtr RebuildAsBmp(const BmpInfoHeader& info);
    DibPtr WithMask(DibPtr dib, std::uint64_t maskPosition);

    std::uint64_t ImagePosition() const { return std::uint64_t{Start()} + m_entry.imageOffset; }

    IconEntry m_entry = {};
};

bool CCA_IcoDecoder::ReadHeader() {
    std::array<std::uint8_t, kDirectoryHeaderSize + kEntrySize> bytes;
    if (!Read(Reader(), bytes))
        return false;
    ByteCursor in(bytes);
    const std::uint16_t reserved = in.U16();
    const std::uint16_t type = in.U16();
    in.Seek(kDirectoryHeaderSize);
    m_entry = ReadEntry(in);
    if (reserved != 0 || type != kIconType || m_entry.reserved != 0 || m_entry.planes > 1 ||
        m_entry.bitsPerPixel > kMaxBitsPerPixel || m_entry.imageSize < kBmpInfoHeaderSize)
        return false;
    SetSize(m_entry.width, m_entry.height);
    return true;
}

DibPtr CCA_IcoDecoder::DecodeImage(const DecodeRequest&) {
    // No PNG file is shorter than this header either.
    std::array<std::uint8_t, kBmpInfoHeaderSize> bytes;
    if (RemainingBytes(Reader()) == 0 || !ReadAt(Reader(), ImagePosition(), bytes))
        return nullptr;
    if (StartsWith(bytes, kPngSignature)) {
        Reader().SetPosition(static_cast<unsigned int>(ImagePosition()));
        return DibPtr(CA_LoadBitmapFromStream(&Reader(), CA_ImageFormat_Png));
    }
    ByteCursor in(bytes);
    return DecodeBitmap(CompleteHeader(ReadBmpInfoHeader(in), m_entry));
}

DibPtr CCA_IcoDecoder::DecodeBitmap(const BmpInfoHeader& info) {
    const ReaderPtr file = RebuildAsBmp(info);
    const DecoderPtr decoder = MakeBmpDecoder();
    if (!decoder || !decoder->Open(file.get(), 0))
        return nullptr;
    DibPtr dib(decoder->Decode(nullptr, nullptr, nullptr));
    if (!dib)
        return nullptr;
    // The pixels end where the BMP decoder stopped, and the mask is whatever it has left over.
    const std::uint64_t end = file->GetPosition();
    const std::uint64_t pixelBytes = BmpRowSize(dib->GetWidth(), kAlphaBits) * dib->GetHeight();
    if (info.bitsPerPixel == kAlphaBits && end >= kBmpHeadersSize + pixelBytes) {
        const std::span rows(file->GetBuffer() + (end - pixelBytes), pixelBytes);
        if (HasAlpha(rows)) {
            DibPtr withAlpha = WithAlpha(*dib, rows, info.height < 0);
            return withAlpha ? std::move(withAlpha) : std::move(dib);
        }
    }
    if (end == file->GetSize() || info.height < 0)
        return dib;
    return WithMask(std::move(dib), ImagePosition() + file->GetPosition() - kBmpFileHeaderSize);
}

// The reader stands behind the image's header.
ReaderPtr CCA_IcoDecoder::RebuildAsBmp(const BmpInfoHeader& info) {
    const auto fileSize = CheckedAdd<std::uint32_t>(kBmpFileHeaderSize, m_entry.imageSize);
    if (!fileSize || *fileSize - kBmpHeadersSize > RemainingBytes(Reader()))
        return nullptr;
    auto file = Buffer<std::uint8_t>::Allocate(*fileSize);
    if (!file || !Read(Reader(), file.span().subspan(kBmpHeadersSize)))
        return nullptr;
    ByteWriter out(file.span());
    WriteBmpHeaders(out, info, PaletteSize(info), *fileSize);
    return ReaderOver(std::move(file));
}

// An icon without its transparency is better than none.
DibPtr CCA_IcoDecoder::WithMask(DibPtr dib, std::uint64_t maskPosition) {
    const Buffer<std::uint8_t> mask =
        ReadRange(Reader(), maskPosition, BmpRowSize(dib->GetWidth(), 1) * dib->GetHeight());
    DibPtr masked(mask ? dib->CloneConvert(CA_DibFormat_Bgra32, nullptr) : nullptr);
    if (!masked)
        return dib;
    ApplyMask(mask.span(), *masked);
    return masked;
}

}  // namespace

DecoderPtr MakeIcoDecoder() {
    return MakeUnique<CCA_IcoDecoder>();
}

}  // namespace tessel
