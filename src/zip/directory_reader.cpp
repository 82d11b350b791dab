#include "zip/directory_reader.h"

#include <algorithm>

#include "foundation/byte_cursor.h"
#include "foundation/checked.h"
#include "foundation/stream_util.h"
#include "foundation/string_util.h"
#include "zip/record_table.h"

namespace tessel {
namespace {

constexpr std::uint64_t kBlockSize = 4096;
// How far below its limit a ZIP64 locator is looked for.
constexpr std::uint64_t kZip64SearchDistance = 65535;
// The count of a classic end record has 16 bits, and wraps.
constexpr std::uint64_t kCountPeriod = 65536;
// An honest directory, its local headers and their data are smaller than their stream. Records that
// share one large header, entries that share their data and end records that share one large
// directory could be read without end.
constexpr std::uint64_t kMaxPassesOverStream = 16;

bool StartsWith(InBytes bytes, std::uint32_t signature) {
    return ByteCursor(bytes).U32() == signature;
}

// Shows small ranges of a stream, which it reads in whole blocks.
class Window {
public:
    explicit Window(ICA_StreamReader& reader) : m_reader(reader), m_streamSize(reader.GetSize()) {}

    // Valid until the next call. Nothing when the range is not inside the stream, and on failure.
    std::optional<InBytes> View(std::uint64_t position, std::uint64_t size) {
        if (size == 0)
            return InBytes();
        const bool shown = position >= m_start && RangeFits(position - m_start, size, m_size);
        if (!shown && !(RangeFits(position, size, m_streamSize) && Load(position, size)))
            return std::nullopt;
        return m_buffer.span().subspan(position - m_start, size);
    }

    // Whether a read has failed or memory has run out.
    bool HasFailed() const { return m_failed; }

private:
    bool Load(std::uint64_t position, std::uint64_t size) {
        const std::uint64_t end = (position + size + kBlockSize - 1) / kBlockSize * kBlockSize;
        m_start = position / kBlockSize * kBlockSize;
        m_size = std::min(end, m_streamSize) - m_start;
        m_failed = m_failed || (m_size > m_buffer.size() && !m_buffer.Resize(m_size)) ||
                   !ReadAt(m_reader, m_start, m_buffer.span().first(m_size));
        if (m_failed)
            m_size = 0;
        return !m_failed;
    }

    ICA_StreamReader& m_reader;
    std::uint64_t m_streamSize;
    Buffer<std::uint8_t> m_buffer;
    std::uint64_t m_start = 0;
    std::uint64_t m_size = 0;
    bool m_failed = false;
};

struct Zip64End {
    std::optional<EndRecord> record;  // Nothing when it speaks of several disks.
    std::uint64_t position;
    std::uint64_t locatorEnd;
};

class DirectoryReader {
public:
    DirectoryReader(ICA_StreamReader& reader, ArchivedEntries& entries)
        : m_streamSize(reader.GetSize()),
          m_budget(m_streamSize * kMaxPassesOverStream),
          m_ends(reader),
          m_directory(reader),
          m_headers(reader),
          m_entries(entries) {}

    bool Read() { return FindDirectory() && !HasGivenUp() && Spend(DataSize()); }

private:
    enum class Count { Exact, MayHaveWrapped };

    bool FindDirectory();
    bool SearchCentralDir(std::uint64_t floor, std::uint64_t limit);
    std::optional<Zip64End> SearchCentralDir64(std::uint64_t limit, std::uint64_t end);
    std::optional<std::uint64_t> FindLast(std::uint32_t signature, std::uint64_t floor,
                                          std::uint64_t limit);

    bool ReadCentralDirectory(const EndRecord& end, std::uint64_t endPosition, Count kind);
    bool IsRecordAt(std::uint64_t position);
    bool ReadEntry(std::uint64_t& position, std::uint64_t base);
    bool CheckLocalHeader(ArchivedEntry& entry);
    std::uint64_t DataSize() const;
    bool Spend(std::uint64_t bytes);

    // Damage only rules out one end record. After anything else the search must not go on, or it
    // would open an older state of the archive, or an archive inside it.
    bool HasGivenUp() const {
        return m_exhausted || m_ends.HasFailed() || m_directory.HasFailed() ||
               m_headers.HasFailed();
    }

    std::uint64_t m_streamSize;
    std::uint64_t m_budget;
    bool m_exhausted = false;  // The budget or the memory.
    Window m_ends;
    Window m_directory;
    Window m_headers;
    ArchivedEntries& m_entries;
};

bool DirectoryReader::FindDirectory() {
    // A comment can put the end record, and the locator that stands before it, far from the end.
    const std::uint64_t lastEnd =
        FindLast(kEndRecordSignature, 0, m_streamSize).value_or(m_streamSize);
    std::uint64_t limit = m_streamSize;
    while (const auto end = SearchCentralDir64(limit, lastEnd)) {
        // An update appends a classic directory, which supersedes the ZIP64 one.
        if (SearchCentralDir(end->locatorEnd, limit) ||
            (end->record && ReadCentralDirectory(*end->record, end->position, Count::Exact)))
            return true;
        limit = end->position;
    }
    return SearchCentralDir(0, m_streamSize);
}

// Tries, from the last one back, the classic end records below `limit` whose directory is above
// `floor`.
bool DirectoryReader::SearchCentralDir(std::uint64_t floor, std::uint64_t limit) {
    while (const auto position = FindLast(kEndRecordSignature, floor, limit)) {
        const auto bytes = m_ends.View(*position, kShortEndRecordSize);
        const auto end = bytes ? ParseEndRecord(*bytes) : std::nullopt;
        if (end && end->size <= *position - floor &&
            ReadCentralDirectory(*end, *position, Count::MayHaveWrapped))
            return true;
        limit = *position;
    }
    return false;
}

// The ZIP64 end record that the last locator below `limit` leads to. It is looked for near the
// limit, and near the classic end record at `end`.
std::optional<Zip64End> DirectoryReader::SearchCentralDir64(std::uint64_t limit,
                                                            std::uint64_t end) {
    const std::uint64_t near = std::min(limit, end);
    const std::uint64_t floor =
        std::max<std::uint64_t>(near - std::min(near, kZip64SearchDistance), 1);
    const auto locator = FindLast(kZip64LocatorSignature, floor, limit);
    const auto bytes = locator ? m_ends.View(*locator, kZip64LocatorSize) : std::nullopt;
    const auto offset = bytes ? ParseZip64Locator(*bytes) : std::nullopt;
    if (!offset)
        return std::nullopt;

    // The offset does not count bytes before the archive; the record then precedes its locator.
    const std::uint64_t preceding = *locator - std::min(*locator, kZip64EndRecordSize);
    for (const std::uint64_t position : {*offset, preceding}) {
        const auto record = m_directory.View(position, kZip64EndRecordSize);
        if (position > 0 && position < limit && record &&
            StartsWith(*record, kZip64EndRecordSignature))
            return Zip64End{ParseZip64EndRecord(*record), position, *locator + kZip64LocatorSize};
    }
    return std::nullopt;
}

// The last signature between `floor` and `limit` that leaves room for an end record or a locator.
std::optional<std::uint64_t> DirectoryReader::FindLast(std::uint32_t signature, std::uint64_t floor,
                                                       std::uint64_t limit) {
    constexpr std::uint64_t kRoomBehind = kShortEndRecordSize - kSignatureSize;
    limit = std::min(limit, m_streamSize - std::min(m_streamSize, kRoomBehind));

    while (limit >= floor + kSignatureSize && !HasGivenUp()) {
        const std::uint64_t last = limit - kSignatureSize;
        const std::uint64_t start = std::max(floor, last / kBlockSize * kBlockSize);
        const InBytes bytes = m_ends.View(start, limit - start).value_or(InBytes());
        for (std::size_t end = bytes.size(); end >= kSignatureSize; --end) {
            if (StartsWith(bytes.subspan(end - kSignatureSize), signature))
                return start + end - kSignatureSize;
        }
        limit = start + kSignatureSize - 1;
    }
    return std::nullopt;
}

bool DirectoryReader::ReadCentralDirectory(const EndRecord& end, std::uint64_t endPosition,
                                           Count kind) {
    if (!RangeFits(end.offset, end.size, endPosition))
        return false;
    std::uint64_t position = endPosition - end.size;
    // The number of bytes before the archive, which its offsets do not count.
    const std::uint64_t base = position - end.offset;

    m_entries.SetSize(0);
    const bool wraps = kind == Count::MayHaveWrapped;
    // An empty archive says 0 too, and has no record where its directory would start.
    const bool wrapped = wraps && end.count == 0 && IsRecordAt(position);
    for (std::uint64_t left = wrapped ? kCountPeriod : end.count; left > 0;) {
        if (!ReadEntry(position, base))
            return false;
        if (--left == 0 && wraps && IsRecordAt(position))
            left = kCountPeriod;
    }
    return true;
}

bool DirectoryReader::IsRecordAt(std::uint64_t position) {
    const auto bytes = m_directory.View(position, kSignatureSize);
    return bytes && StartsWith(*bytes, kCentralRecordSignature);
}

// Lists the entry whose central record is at `position`, and moves past that.
bool DirectoryReader::ReadEntry(std::uint64_t& position, std::uint64_t base) {
    const auto bytes = m_directory.View(position, kCentralRecordSize);
    auto record = bytes ? ParseCentralRecord(*bytes) : std::nullopt;
    if (!record || !Spend(kCentralRecordSize + record->extraLength))
        return false;

    const std::uint64_t extraPosition = position + kCentralRecordSize + record->nameLength;
    position = extraPosition + record->extraLength + record->commentLength;
    const auto extra = m_directory.View(extraPosition, record->extraLength);
    if (!extra || !ApplyZip64Field(*extra, *record))
        return false;

    const auto headerPosition = CheckedAdd<std::uint32_t>(base, record->headerOffset);
    if (!headerPosition)
        return false;
    ArchivedEntry entry{.record = std::move(*record), .headerPosition = *headerPosition};
    if (!CheckLocalHeader(entry))
        return false;
    m_exhausted |= !AddRecord(m_entries, std::move(entry));
    return !m_exhausted;
}

// Compares the local header with the record, and takes from it what the record lacks.
bool DirectoryReader::CheckLocalHeader(ArchivedEntry& entry) {
    const auto bytes = m_headers.View(entry.headerPosition, kLocalHeaderSize);
    const auto header = bytes ? ParseLocalHeader(*bytes) : std::nullopt;
    if (!header || !Agree(*header, entry.record))
        return false;
    if (!Spend(std::min(kLocalHeaderSize + header->nameLength + header->extraLength, m_streamSize)))
        return false;

    const std::uint64_t namePosition = std::uint64_t{entry.headerPosition} + kLocalHeaderSize;
    const InBytes nameBytes = m_headers.View(namePosition, header->nameLength).value_or(InBytes());
    auto name = CopyOf({reinterpret_cast<const char*>(nameBytes.data()), nameBytes.size()});
    m_exhausted |= !name;
    if (!name)
        return false;
    entry.record.name = std::move(*name);
    entry.record.flags = header->flags;

    const std::uint64_t extraPosition = namePosition + header->nameLength;
    const InBytes extra = m_headers.View(extraPosition, header->extraLength).value_or(InBytes());
    entry.times = ReadTimes(entry.record.dosTime, extra);
    entry.dataPosition = extraPosition + header->extraLength;
    return true;
}

// The stored bytes that reading or saving every entry goes through.
std::uint64_t DirectoryReader::DataSize() const {
    std::uint64_t size = 0;
    for (const ArchivedEntry& entry : m_entries) {
        if (RangeFits(entry.dataPosition, entry.record.compressedSize, m_streamSize))
            size += entry.record.compressedSize;
    }
    return size;
}

bool DirectoryReader::Spend(std::uint64_t bytes) {
    m_exhausted |= bytes > m_budget;
    m_budget -= std::min(bytes, m_budget);
    return !m_exhausted;
}

}  // namespace

bool ReadDirectory(ICA_StreamReader& reader, ArchivedEntries& entries) {
    return DirectoryReader(reader, entries).Read();
}

}  // namespace tessel
