/*
 * Builds zip archives from raw fields, so that tests can make both sound and broken ones.
 * RawArchive and RawZip64Archive lay out all local headers with their data, then the central
 * directory, then the end records. Nothing is checked for consistency, and values are cut to the
 * width of their field.
 */
#include "raw_archive.h"

#include <algorithm>

#include <zlib.h>

namespace tessel::test {
namespace {

// The fields from the version needed to the length of the name.
Bytes CommonFields(const RawEntry& entry) {
    const Bytes stored = ToBytes(entry.stored);
    return Le(10, 2) + Le(entry.flags, 2) + Le(entry.method, 2) + Le(kRawDosTime, 4) +
           Le(entry.crc.value_or(crc32_z(0, stored.data(), stored.size())), 4) +
           Le(stored.size(), 4) + Le(entry.size.value_or(stored.size()), 4) +
           Le(entry.name.size(), 2);
}

struct Body {
    explicit Body(const std::vector<RawEntry>& entries) {
        for (const RawEntry& entry : entries) {
            // Must come before the data grow, since their size so far is the offset of this
            // entry's local header.
            directory = std::move(directory) + RawCentral(entry, data.size());
            data = std::move(data) + RawLocal(entry);
        }
    }

    // The callers unpack a Body by position, so the order of these two members matters.
    Bytes data;
    Bytes directory;
};

}  // namespace

// Takes `a` by value, so that a loop can move its buffer in and append without copying it all each
// time.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Le(std::uint64_t value, int size) {
    // `size` can be 8 at most. Higher bytes are dropped: SIZE_MAX in two bytes gives FF FF.
    Bytes bytes(size);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

std::uint64_t LeAt(const Bytes& bytes, std::size_t offset, int size) {
    std::uint64_t value = 0;
    // Goes from the highest byte down: AF 6D is read as 0x6DAF.
    while (size-- > 0)
        value = value << 8 | bytes.at(offset + size);
    return value;
}

Bytes Patched(Bytes bytes, std::size_t offset, const Bytes& patch) {
    // Overwrites in place and does not grow the archive, so the patch has to end within it.
    std::copy(patch.begin(), patch.end(), &bytes.at(offset));
    return bytes;
}

Bytes RawLocal(const RawEntry& entry) {
    return ToBytes("PK\3\4") + CommonFields(entry) + Le(entry.localExtra.size(), 2) +
           ToBytes(entry.name) + entry.localExtra + ToBytes(entry.stored);
}

Bytes RawCentral(const RawEntry& entry, std::size_t offset) {
    return ToBytes("PK\1\2") + Bytes{20, entry.host} + CommonFields(entry) +
           Le(entry.centralExtra.size(), 2) + Le(0, 6) + Le(entry.attributes, 4) + Le(offset, 4) +
           ToBytes(entry.name) + entry.centralExtra;
}

Bytes RawEnd(std::size_t count, std::size_t size, std::size_t offset) {
    return ToBytes("PK\5\6") + Le(0, 4) + Le(count, 2) + Le(count, 2) + Le(size, 4) +
           Le(offset, 4) + Le(0, 2);
}

Bytes RawArchive(const std::vector<RawEntry>& entries) {
    const auto [data, directory] = Body(entries);
    return data + directory + RawEnd(entries.size(), directory.size(), data.size());
}

Bytes RawZip64Archive(const std::vector<RawEntry>& entries) {
    const auto [data, directory] = Body(entries);
    // 44 is what follows the length field itself: the whole record has 56 bytes, less 12 for
    // signature and length.
    const Bytes end = ToBytes("PK\6\6") + Le(44, 8) + Le(45, 2) + Le(45, 2) + Le(0, 8) +
                      Le(entries.size(), 8) + Le(entries.size(), 8) + Le(directory.size(), 8) +
                      Le(data.size(), 8);
    const Bytes locator =
        ToBytes("PK\6\7") + Le(0, 4) + Le(data.size() + directory.size(), 8) + Le(1, 4);
    // Saturates all counts, sizes and offsets, which sends a reader to the ZIP64 records.
    return data + directory + end + locator + RawEnd(SIZE_MAX, SIZE_MAX, SIZE_MAX);
}

}  // namespace tessel::test
