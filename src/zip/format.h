// The byte layout of ZIP archives, and how times and attributes are kept in it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <tessel/zip.h>

#include "zip/coder.h"

namespace tessel {

inline constexpr std::uint32_t kCentralRecordSignature = 0x02014B50;
inline constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;

// The sizes of the fixed parts.
inline constexpr std::size_t kSignatureSize = 4;
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralRecordSize = 46;
inline constexpr std::size_t kZip64EndRecordSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
// An end record is read without its last field, the length of the comment.
inline constexpr std::size_t kShortEndRecordSize = 20;

inline constexpr std::size_t kMaxNameLength = UINT16_MAX;

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagLzmaEndMarker = 0x0002;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;

// Indexed by CA_ZipTime.
using EntryTimes = std::array<CCA_Datetime, 3>;

// The fields that a local header and a central record both have.
struct ZipHeader {
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosTime = 0;  // The date is in the high half.
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
};

// What the central directory says of one entry.
struct CA_ZipRecord : ZipHeader {
    std::uint16_t commentLength = 0;
    // The system that wrote the record, which decides what the attributes mean.
    std::uint8_t host = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t headerOffset = 0;
    CCA_String name;
};

// What an end record, classic or ZIP64, says of the central directory.
struct EndRecord {
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// Each of these takes a fixed part apart, and gives nothing when it is not one, or when it belongs
// to an archive of several disks. A central record's name is left empty.
std::optional<ZipHeader> ParseLocalHeader(InBytes bytes);
std::optional<CA_ZipRecord> ParseCentralRecord(InBytes bytes);
std::optional<EndRecord> ParseEndRecord(InBytes bytes);
std::optional<EndRecord> ParseZip64EndRecord(InBytes bytes);
// The offset of the ZIP64 end record.
std::optional<std::uint64_t> ParseZip64Locator(InBytes bytes);

// Takes the values that a central record leaves to its extra field. False when one is missing or
// does not fit 32 bits.
[[nodiscard]] bool ApplyZip64Field(InBytes extra, CA_ZipRecord& record);
// The times of an entry, from its DOS time and the extra field of its local header.
EntryTimes ReadTimes(std::uint32_t dosTime, InBytes extra);
// Whether the local header is one that the central record can describe.
bool Agree(const ZipHeader& local, const ZipHeader& central);

// These write no extra field and no comment.
[[nodiscard]] bool WriteLocalHeader(ICA_StreamWriter& out, const CA_ZipRecord& record);
[[nodiscard]] bool WriteDataDescriptor(ICA_StreamWriter& out, const CA_ZipRecord& record);
[[nodiscard]] bool WriteCentralRecord(ICA_StreamWriter& out, const CA_ZipRecord& record);
[[nodiscard]] bool WriteEndRecord(ICA_StreamWriter& out, const EndRecord& end);

// A record's attributes as a combination of CA_ZipAttribute.
unsigned int AttributesOf(const CA_ZipRecord& record);
void SetAttributes(CA_ZipRecord& record, unsigned int attributes);

// The method that data really have: a value that names none stores them.
CA_ZIPCompressMethod EffectiveMethod(int method);
std::uint16_t VersionNeededFor(int method);

std::uint32_t ToDosTime(const CCA_Datetime& time);

}  // namespace tessel
