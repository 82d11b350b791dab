// The keys under which font data is kept in a font manager.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <tessel/string.h>

namespace tessel {

constexpr std::size_t kSignatureSize = 32;

// A key is the data's size and signature in hexadecimal. Different data can have the same, so
// there is a whole series of keys to choose from.
class FontDataKeys {
public:
    // For less than 2 GiB.
    explicit FontDataKeys(std::span<const std::uint8_t> data);

    // Empty when memory runs out.
    CCA_String Choice(std::uint32_t number) const;
    // The first choice and the hash of every byte, which together tell the data apart in practice;
    // empty when memory runs out.
    CCA_String Identity() const;

private:
    std::uint32_t m_size;
    std::array<std::uint8_t, kSignatureSize> m_signature;
    std::uint64_t m_hash;
};

// A hash of all the bytes, under a key that is drawn anew in each process, so that nobody can make
// different data that collide on purpose.
std::uint64_t ContentHash(std::span<const std::uint8_t> data);

}  // namespace tessel
