#include "codec/exif.h"

#include <array>
#include <optional>

#include "codec/byte_order.h"
#include "codec/file_source.h"
#include "codec/orientation.h"
#include "codec/signatures.h"
#include "foundation/byte_cursor.h"

namespace tessel {
namespace {

constexpr std::size_t kMarkerBytes = 2;
constexpr std::size_t kLengthBytes = 2;
constexpr std::uint32_t kApp0Marker = 0xFFE0;
constexpr std::uint32_t kApp1Marker = 0xFFE1;

// The name is followed by one byte of padding, which may be anything.
constexpr auto kExifName = "Exif\0"sv;
constexpr std::size_t kExifPrefixBytes = kExifName.size() + 1;
constexpr auto kBigEndianTiff = "MM\0*"sv;
constexpr auto kLittleEndianTiff = "II*\0"sv;

constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 12;
constexpr std::uint32_t kOrientationTag = 0x112;
constexpr std::uint32_t kShortType = 3;

// Reads the fields of a TIFF structure in the byte order of its header.
class TiffFields {
public:
    TiffFields(std::span<const std::uint8_t> bytes, bool bigEndian)
        : m_cursor(bytes), m_bigEndian(bigEndian) {}

    std::uint16_t U16() { return m_bigEndian ? BigEndian(m_cursor.Take(2)) : m_cursor.U16(); }
    std::uint32_t U32() { return m_bigEndian ? BigEndian(m_cursor.Take(4)) : m_cursor.U32(); }

private:
    ByteCursor m_cursor;
    bool m_bigEndian;
};

std::optional<std::uint16_t> FindOrientation(FileSource& tiff) {
    std::array<std::uint8_t, kTiffHeaderBytes> header;
    if (!tiff.Read(header))
        return std::nullopt;
    const bool bigEndian = StartsWith(header, "MM");
    const std::uint32_t directory = TiffFields(std::span(header).last<4>(), bigEndian).U32();

    std::array<std::uint8_t, 2> count;
    if (directory < kTiffHeaderBytes || !tiff.ReadAt(directory, count))
        return std::nullopt;
    std::array<std::uint8_t, kEntryBytes> entry;
    for (int left = TiffFields(count, bigEndian).U16(); left > 0 && tiff.Read(entry); --left) {
        TiffFields fields(entry, bigEndian);
        if (fields.U16() == kOrientationTag && fields.U16() == kShortType && fields.U32() == 1)
            return fields.U16();
    }
    return std::nullopt;
}

// Moves to the content of the first APP1 segment.
bool SeekApp1(FileSource& jpeg) {
    std::array<std::uint8_t, kMarkerBytes + kLengthBytes> header;
    for (std::uint64_t offset = kMarkerBytes; jpeg.ReadAt(offset, header);) {
        const std::uint32_t marker = BigEndian(std::span(header).first<kMarkerBytes>());
        const std::uint32_t length = BigEndian(std::span(header).last<kLengthBytes>());
        if (marker == kApp1Marker)
            return true;
        if (marker < kApp0Marker || length < kLengthBytes)
            break;
        offset += kMarkerBytes + length;
    }
    return false;
}

// The offset of the EXIF data's TIFF structure.
std::optional<std::uint64_t> FindExif(FileSource& jpeg) {
    std::array<std::uint8_t, kExifPrefixBytes + kBigEndianTiff.size()> content;
    if (!SeekApp1(jpeg) || !jpeg.Read(content) || !StartsWith(content, kExifName))
        return std::nullopt;
    const auto header = std::span(content).subspan(kExifPrefixBytes);
    if (!StartsWith(header, kBigEndianTiff) && !StartsWith(header, kLittleEndianTiff))
        return std::nullopt;
    return jpeg.Position() - header.size();
}

}  // namespace

bool CA_ReadExifOrientation(ICA_StreamReader* reader, unsigned short* orientation) {
    const PositionGuard guard(*reader);
    FileSource tiff(*reader);
    *orientation = FindOrientation(tiff).value_or(Orientation::kUpright);
    return !tiff.HasFailed();
}

bool ReadJpegOrientation(ICA_StreamReader& reader, unsigned int start,
                         unsigned short* orientation) {
    *orientation = Orientation::kUpright;
    const PositionGuard guard(reader);
    if (!reader.SetPosition(start))
        return false;
    FileSource jpeg(reader);
    const std::optional<std::uint64_t> exif = FindExif(jpeg);
    if (!exif)
        return !jpeg.HasFailed();
    return reader.SetPosition(start + static_cast<unsigned int>(*exif)) &&
           CA_ReadExifOrientation(&reader, orientation);
}

}  // namespace tessel
