/*
 * Locates the font inside an EOT block without copying or unmasking it. The fixed header fields
 * are checked first, then the fields of variable length are skipped, and what is left must be
 * exactly the font. Any mismatch returns the whole block with mask 0, so a bare font file passes
 * through unchanged. The result points into the caller's block, which has to outlive it.
 */
#include "font/embedded_opentype.h"

#include "foundation/byte_cursor.h"

namespace tessel {
namespace {

constexpr std::size_t kSmallestWrapper = 97;
constexpr std::size_t kMagicOffset = 34;
constexpr std::size_t kNamesOffset = 80;
constexpr std::uint16_t kMagic = 0x504C;

constexpr std::uint32_t kVersionWithNames = 0x00010000;
constexpr std::uint32_t kVersionWithRoot = 0x00020001;
constexpr std::uint32_t kVersionWithSignature = 0x00020002;

constexpr std::uint32_t kMaskedFlag = 0x10000000;
constexpr std::uint8_t kMask = 0x50;

// A field of the header that has some fixed bytes, then a length, then that many bytes.
struct Field {
    std::size_t leadSize;
    std::size_t lengthSize;
};

constexpr int kNameCount = 4;  // Family, style, version and full name.
constexpr Field kString = {2, 2};
constexpr Field kSignature = {10, 2};
constexpr Field kExtraFont = {4, 4};

// A field is absent when nothing would follow its fixed part.
void SkipField(ByteCursor& cursor, Field field) {
    if (cursor.Remaining() <= field.leadSize + field.lengthSize)
        return;
    cursor.Skip(field.leadSize);
    // Reading the length also moves past it, so a kString of length 10 takes 2 + 2 + 10 = 14 bytes
    // in all.
    cursor.Skip(field.lengthSize == sizeof(std::uint16_t) ? cursor.U16() : cursor.U32());
}

void SkipHeader(ByteCursor& cursor, std::uint32_t version) {
    cursor.Seek(kNamesOffset);
    for (int i = 0; i < kNameCount; ++i)
        SkipField(cursor, kString);
    if (version >= kVersionWithRoot)
        SkipField(cursor, kString);
    if (version >= kVersionWithSignature) {
        SkipField(cursor, kSignature);
        SkipField(cursor, kExtraFont);
    }
}

}  // namespace

MaskedFont UnwrapEmbeddedOpenType(std::span<const std::uint8_t> block) {
    ByteCursor cursor(block);
    // These reads come before the size check, so the cursor has to tolerate a block that is too
    // short.
    const std::uint32_t totalSize = cursor.U32();
    const std::uint32_t fontSize = cursor.U32();
    const std::uint32_t version = cursor.U32();
    const std::uint32_t flags = cursor.U32();
    cursor.Seek(kMagicOffset);
    const bool knownVersion = version == kVersionWithNames || version == kVersionWithRoot ||
                              version == kVersionWithSignature;
    if (block.size() < kSmallestWrapper || totalSize != block.size() || cursor.U16() != kMagic ||
        !knownVersion)
        return {block};

    SkipHeader(cursor, version);
    // If the header of a 1000-byte block ends at byte 200, only a font size of 800 is accepted.
    if (fontSize == 0 || fontSize != cursor.Remaining())
        return {block};
    return {cursor.Take(fontSize), flags & kMaskedFlag ? kMask : std::uint8_t{0}};
}

}  // namespace tessel
