/*
 * Turns the fixed parts of a ZIP archive into structs and back. Parsers check the signature before
 * they trust the fields after it, and writers fill a zeroed array of the exact size, then send it
 * out in one piece, followed by the name where the part has one. Local headers and central records
 * share a run of fields, so one reader and one writer serve both. The remaining functions convert
 * single values: ZIP64 replacements, DOS and Unix times, host-dependent attributes and method
 * numbers. Nothing is remembered between calls.
 */
#include "zip/format.h"

#include <chrono>

#include "foundation/byte_cursor.h"
#include "foundation/checked.h"
#include "foundation/stream_util.h"

namespace tessel {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr std::size_t kDataDescriptorSize = 16;
// The 20 bytes of kShortEndRecordSize plus the two-byte length of the comment.
constexpr std::size_t kEndRecordSize = 22;

constexpr std::uint16_t kZip64FieldId = 0x0001;
constexpr std::uint16_t kTimestampFieldId = 0x5455;
// Stands for a value that is in the ZIP64 field.
constexpr std::uint32_t kSeeZip64 = UINT32_MAX;

// Versions of the format, times ten.
constexpr std::uint16_t kVersionStore = 10;
constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionLzma = 63;

// The systems whose archivers keep DOS attributes; all others keep a Unix mode in the high half.
enum Host : std::uint8_t { kFat = 0, kMacintosh = 7, kNtfs = 11, kVfat = 14 };

constexpr unsigned int kDosEpoch = 1980;

// The cast lets parts of mixed integer types go into a braced list, which refuses narrowing. The
// zero fills the place after the seconds.
CCA_Datetime MakeDatetime(auto... parts) {
    return {static_cast<unsigned short>(parts)..., 0};
}

// From the top: 7 bits of year, 4 of month, 5 of day, 5 of hour, 6 of minute, 5 of half the second.
CCA_Datetime FromDosTime(std::uint32_t time) {
    // For example, 0x586F6DAF gives 2024-03-15 13:45:30. The fields are passed on unchecked, so a
    // time of 0 becomes month 0 and day 0 of 1980.
    return MakeDatetime(kDosEpoch + (time >> 25), time >> 21 & 15, time >> 16 & 31, time >> 11 & 31,
                        time >> 5 & 63, (time & 31) * 2);
}

// The result is in UTC, as no time zone is applied. Signed 32-bit seconds reach from 1901 to 2038.
CCA_Datetime CA_ZipUnixTimeToDatetime(std::int32_t unixTime) {
    using namespace std::chrono;
    const sys_seconds moment{seconds(unixTime)};
    // floor() rounds down even before 1970, which keeps the time of day from going negative: -1
    // gives 1969-12-31 23:59:59.
    const sys_days midnight = floor<days>(moment);
    const year_month_day date(midnight);
    const hh_mm_ss time(moment - midnight);
    return MakeDatetime(int{date.year()}, unsigned{date.month()}, unsigned{date.day()},
                        time.hours().count(), time.minutes().count(), time.seconds().count());
}

// The data of the first block with that ID, as far as they lie inside the extra field.
std::optional<InBytes> FindField(InBytes extra, std::uint16_t wanted) {
    for (ByteCursor in(extra); in.Remaining() > 0;) {
        const std::uint16_t id = in.U16();
        const std::size_t size = in.U16();
        // A block that claims more than is left is cut short: a size of 8 with 5 bytes remaining
        // yields those 5. Callers therefore have to check the length of what they get.
        const InBytes data = in.Take(std::min(size, in.Remaining()));
        if (in.Ok() && id == wanted)
            return data;
    }
    return std::nullopt;
}

ZipHeader ReadHeader(ByteCursor& in) {
    // A braced list is evaluated from left to right, so the order of these initializers is the
    // order of the bytes. The language also ties it to the order of the members in ZipHeader,
    // which therefore must not be rearranged. The fields take 26 bytes, which with the signature
    // make up kLocalHeaderSize.
    return {.versionNeeded = in.U16(),
            .flags = in.U16(),
            .method = in.U16(),
            .dosTime = in.U32(),
            .crc = in.U32(),
            .compressedSize = in.U32(),
            .size = in.U32(),
            .nameLength = in.U16(),
            .extraLength = in.U16()};
}

void WriteHeader(ByteWriter& out, const ZipHeader& header) {
    out.U16(header.versionNeeded);
    out.U16(header.flags);
    out.U16(header.method);
    out.U32(header.dosTime);
    out.U32(header.crc);
    out.U32(header.compressedSize);
    out.U32(header.size);
    out.U16(header.nameLength);
    // Zero instead of header.extraLength, because a record that was read from an archive may still
    // count an extra field that is not written out.
    out.U16(0);  // The length of the extra field.
}

// Writes nameLength bytes without a terminator, so nameLength must match the name before a record
// is written.
bool WriteName(ICA_StreamWriter& out, const CA_ZipRecord& record) {
    const char* name = record.name;
    return Write(out, {reinterpret_cast<const std::uint8_t*>(name), record.nameLength});
}

}  // namespace

std::optional<ZipHeader> ParseLocalHeader(InBytes bytes) {
    ByteCursor in(bytes);
    if (in.U32() != kLocalHeaderSignature)
        return std::nullopt;
    return ReadHeader(in);
}

std::optional<CA_ZipRecord> ParseCentralRecord(InBytes bytes) {
    ByteCursor in(bytes);
    if (in.U32() != kCentralRecordSignature)
        return std::nullopt;
    CA_ZipRecord record;
    in.U8();  // The version that made it.
    record.host = in.U8();
    // Assigns only the ZipHeader part of the record, which leaves the host read above in place.
    static_cast<ZipHeader&>(record) = ReadHeader(in);
    record.commentLength = in.U16();
    in.U16();  // The disk that the entry starts on.
    in.U16();  // The internal attributes.
    record.externalAttributes = in.U32();
    record.headerOffset = in.U32();
    return record;
}

std::optional<EndRecord> ParseEndRecord(InBytes bytes) {
    ByteCursor in(bytes);
    // When one test fails, the && skips the remaining reads and the fields below come from the
    // wrong positions. That has no effect, since onFirstDisk is then false and the result is
    // dropped.
    const bool onFirstDisk = in.U32() == kEndRecordSignature && in.U16() == 0 && in.U16() == 0;
    const std::uint16_t countOnDisk = in.U16();
    const EndRecord end{.count = in.U16(), .size = in.U32(), .offset = in.U32()};
    return onFirstDisk && end.count == countOnDisk ? std::optional(end) : std::nullopt;
}

std::optional<EndRecord> ParseZip64EndRecord(InBytes bytes) {
    ByteCursor in(bytes);
    if (in.U32() != kZip64EndRecordSignature)
        return std::nullopt;
    in.U64();  // The size of the record.
    // Two 16-bit fields, skipped in one read.
    in.U32();  // The versions that made it and that it needs.
    const bool onFirstDisk = in.U32() == 0 && in.U32() == 0;
    const std::uint64_t countOnDisk = in.U64();
    const EndRecord end{.count = in.U64(), .size = in.U64(), .offset = in.U64()};
    return onFirstDisk && end.count == countOnDisk ? std::optional(end) : std::nullopt;
}

std::optional<std::uint64_t> ParseZip64Locator(InBytes bytes) {
    ByteCursor in(bytes);
    const bool onFirstDisk = in.U32() == kZip64LocatorSignature && in.U32() == 0;
    const std::uint64_t offset = in.U64();
    const std::uint32_t disks = in.U32();
    return onFirstDisk && disks == 1 ? std::optional(offset) : std::nullopt;
}

bool ApplyZip64Field(InBytes extra, CA_ZipRecord& record) {
    const auto field = FindField(extra, kZip64FieldId);
    // Without the field nothing is replaced, and a value of UINT32_MAX stands for itself.
    if (!field)
        return true;
    ByteCursor in(*field);
    // The field holds 64-bit values only for those marked kSeeZip64, packed in this order, with
    // the plain size ahead of the compressed one, unlike in the headers. If size and headerOffset
    // are marked and compressedSize is 500, the first eight bytes are the size and the next eight
    // the offset.
    for (std::uint32_t* value : {&record.size, &record.compressedSize, &record.headerOffset}) {
        if (*value != kSeeZip64)
            continue;
        // On failure, values that came earlier in the loop have already been overwritten, so the
        // record is no longer as it was read.
        const auto narrow = CheckedCast<std::uint32_t>(in.U64());
        if (!narrow)
            return false;
        *value = *narrow;
    }
    return in.Ok();
}

EntryTimes ReadTimes(std::uint32_t dosTime, InBytes extra) {
    EntryTimes times;
    // The DOS time stands in for all three times, and remains for each one that the timestamp
    // field does not supply.
    times.fill(FromDosTime(dosTime));

    ByteCursor in(FindField(extra, kTimestampFieldId).value_or(InBytes()));
    unsigned int present = in.U8();
    for (const auto which : {CA_ZipTime_Modification, CA_ZipTime_Access, CA_ZipTime_Creation}) {
        // Times are packed without gaps, so bytes are consumed only for a set bit. With flags of
        // 5, the first four bytes are the modification time and the next four the creation time,
        // while access keeps the DOS time. A set bit with fewer than four bytes left is passed
        // over.
        if (present & 1 && in.Remaining() >= sizeof(std::int32_t))
            times[which] = CA_ZipUnixTimeToDatetime(in.I32());
        present >>= 1;
    }
    return times;
}

bool Agree(const ZipHeader& local, const ZipHeader& central) {
    // EffectiveMethod() turns an unknown method into Store, so comparing a method with its own
    // result rejects the ones that this library does not know.
    if (local.method != central.method || local.method != EffectiveMethod(local.method) ||
        local.nameLength != central.nameLength)
        return false;
    // With a data descriptor, the CRC and sizes follow the data and the local header need not have
    // them, so they are not compared.
    if (local.flags & kFlagDataDescriptor)
        return true;
    return local.crc == central.crc && (local.size == kSeeZip64 || local.size == central.size) &&
           (local.compressedSize == kSeeZip64 || local.compressedSize == central.compressedSize);
}

bool WriteLocalHeader(ICA_StreamWriter& out, const CA_ZipRecord& record) {
    std::array<std::uint8_t, kLocalHeaderSize> bytes{};
    ByteWriter fields(bytes);
    fields.U32(kLocalHeaderSignature);
    WriteHeader(fields, record);
    return Write(out, bytes) && WriteName(out, record);
}

bool WriteDataDescriptor(ICA_StreamWriter& out, const CA_ZipRecord& record) {
    std::array<std::uint8_t, kDataDescriptorSize> bytes{};
    ByteWriter fields(bytes);
    fields.U32(kDataDescriptorSignature);
    fields.U32(record.crc);
    fields.U32(record.compressedSize);
    fields.U32(record.size);
    return Write(out, bytes);
}

bool WriteCentralRecord(ICA_StreamWriter& out, const CA_ZipRecord& record) {
    std::array<std::uint8_t, kCentralRecordSize> bytes{};
    ByteWriter fields(bytes);
    fields.U32(kCentralRecordSignature);
    // The same version for every entry, whatever it needs itself. Together with the host it forms
    // one 16-bit field, with the host in the high byte.
    fields.U8(kVersionLzma);
    fields.U8(record.host);
    WriteHeader(fields, record);
    fields.U16(0);  // The length of the comment.
    fields.U16(0);  // The disk that the entry starts on.
    fields.U16(0);  // The internal attributes.
    fields.U32(record.externalAttributes);
    fields.U32(record.headerOffset);
    return Write(out, bytes) && WriteName(out, record);
}

bool WriteEndRecord(ICA_StreamWriter& out, const EndRecord& end) {
    // Only the low 16 bits fit, so 70000 becomes 4464. Both counts get the same value, because
    // ParseEndRecord() refuses a record where they differ.
    const auto wrappedCount = static_cast<std::uint16_t>(end.count);
    std::array<std::uint8_t, kEndRecordSize> bytes{};
    ByteWriter fields(bytes);
    fields.U32(kEndRecordSignature);
    fields.U16(0);  // This disk.
    fields.U16(0);  // The disk that the directory starts on.
    fields.U16(wrappedCount);
    fields.U16(wrappedCount);
    fields.U32(static_cast<std::uint32_t>(end.size));
    fields.U32(static_cast<std::uint32_t>(end.offset));
    fields.U16(0);  // The length of the comment.
    return Write(out, bytes);
}

unsigned int AttributesOf(const CA_ZipRecord& record) {
    constexpr std::uint32_t kDosBits = CA_ZipAttribute_ReadOnly | CA_ZipAttribute_Hidden |
                                       CA_ZipAttribute_System | CA_ZipAttribute_Directory |
                                       CA_ZipAttribute_Archive;
    const std::uint8_t host = record.host;
    if (host == kFat || host == kMacintosh || host == kNtfs || host == kVfat)
        return record.externalAttributes & kDosBits;

    constexpr std::uint32_t kModeDirectory = 040000;
    constexpr std::uint32_t kModeOwnerWrites = 0200;
    // A Unix example: 0x41ED0000 holds mode 040755, a directory that its owner may write, and
    // gives Archive and Directory. A mode of 0 lacks the write bit and so gives Archive and
    // ReadOnly.
    const std::uint32_t mode = record.externalAttributes >> 16;
    return CA_ZipAttribute_Archive | (mode & kModeDirectory ? CA_ZipAttribute_Directory : 0) |
           (mode & kModeOwnerWrites ? 0 : CA_ZipAttribute_ReadOnly);
}

void SetAttributes(CA_ZipRecord& record, unsigned int attributes) {
    // The host has to change along with the attributes, or AttributesOf() could look for a Unix
    // mode in the high half and miss these low bits.
    record.host = kFat;
    record.externalAttributes = attributes;
}

CA_ZIPCompressMethod EffectiveMethod(int method) {
    switch (method) {
        case CA_ZIPCompressMethod_Deflate:
        case CA_ZIPCompressMethod_Lzma:
        case CA_ZIPCompressMethod_Lzma2:
            return static_cast<CA_ZIPCompressMethod>(method);
        default:
            return CA_ZIPCompressMethod_Store;
    }
}

std::uint16_t VersionNeededFor(int method) {
    switch (EffectiveMethod(method)) {
        case CA_ZIPCompressMethod_Store:
            return kVersionStore;
        case CA_ZIPCompressMethod_Deflate:
            return kVersionDeflate;
        // Lzma and Lzma2, the only other values that EffectiveMethod() returns.
        default:
            return kVersionLzma;
    }
}

// The inverse of FromDosTime(), except that odd seconds are lost: 31 is stored as 15 and read back
// as 30. The seven bits of the year cover 1980 to 2107.
std::uint32_t ToDosTime(const CCA_Datetime& time) {
    return (time.year - kDosEpoch) << 25 | unsigned{time.month} << 21 | unsigned{time.day} << 16 |
           unsigned{time.hour} << 11 | unsigned{time.minute} << 5 | unsigned{time.second} >> 1;
}

}  // namespace tessel
