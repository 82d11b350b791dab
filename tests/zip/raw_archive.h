// Archives put together byte by byte, without the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_streams.h"

namespace tessel::test {

Bytes operator+(Bytes a, const Bytes& b);
// `value` in `size` little-endian bytes.
Bytes Le(std::uint64_t value, int size);
std::uint64_t LeAt(const Bytes& bytes, std::size_t offset, int size);
Bytes Patched(Bytes bytes, std::size_t offset, const Bytes& patch);

struct RawEntry {
    std::string name = "a";
    std::string stored = "data";
    std::uint16_t method = 0;
    std::optional<std::uint32_t> size{};  // That of `stored`, unless given.
    std::uint16_t flags = 0;
    std::uint8_t host = 0;
    std::uint32_t attributes = 0;
    Bytes localExtra{};
    Bytes centralExtra{};
    std::optional<std::uint32_t> crc{};  // That of `stored`, unless given.
};

// 2025-03-15 13:45:30.
inline constexpr std::uint32_t kRawDosTime = 0x5A6F6DAF;

// The local header and the data.
Bytes RawLocal(const RawEntry& entry);
Bytes RawCentral(const RawEntry& entry, std::size_t offset);
Bytes RawEnd(std::size_t count, std::size_t size, std::size_t offset);

Bytes RawArchive(const std::vector<RawEntry>& entries);
// Its classic end record holds no usable value.
Bytes RawZip64Archive(const std::vector<RawEntry>& entries);

}  // namespace tessel::test
