#include "font/freetype_library.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "foundation/deflate_limit.h"
#include "foundation/memory_shortage.h"

namespace tessel {
namespace {

constexpr std::int64_t kNoLimit = INT64_MAX;
// FreeType may set this much aside for a WOFF2 file of any size. It is ample for a glyph.
constexpr std::int64_t kAlwaysAllowed = 64 << 20;

// Each thread has its own, as others may be drawing large glyphs while one opens a face.
thread_local std::int64_t largestBlock = kNoLimit;

// A block beyond the limit is refused for the data's sake, not for want of memory.
void* Resize(FT_Memory, long, long size, void* block) {
    if (size > largestBlock)
        return nullptr;
    void* resized = std::realloc(block, static_cast<std::size_t>(size));
    if (!resized && size > 0)
        NoteMemoryShortage();
    return resized;
}

void* Allocate(FT_Memory memory, long size) {
    return Resize(memory, 0, size, nullptr);
}

void Free(FT_Memory, void* block) {
    std::free(block);
}

FT_Error WithLargestBlock(std::int64_t size, auto call) {
    largestBlock = size;
    const FT_Error error = call();
    largestBlock = kNoLimit;
    return error;
}

}  // namespace

FreeTypeLibrary NewFreeTypeLibrary() {
    static FT_MemoryRec_ memory = {nullptr, Allocate, Free, Resize};
    FT_Library library = nullptr;
    if (FT_New_Library(&memory, &library) != FT_Err_Ok)
        return nullptr;
    FT_Add_Default_Modules(library);
    FT_Set_Default_Properties(library);
    return FreeTypeLibrary(library);
}

FT_Error OpenFaceInProportion(FT_Library library, const FT_Open_Args& source, int index,
                              FT_Face& face) {
    const std::int64_t fileSize =
        source.stream ? static_cast<std::int64_t>(source.stream->size) : source.memory_size;
    return WithLargestBlock(std::max(kAlwaysAllowed, fileSize * kMaxDeflateExpansion),
                            [&] { return FT_Open_Face(library, &source, index, &face); });
}

FT_Error LoadGlyphInProportion(FT_Face face, unsigned int glyph, FT_Int32 flags) {
    return WithLargestBlock(kAlwaysAllowed, [&] { return FT_Load_Glyph(face, glyph, flags); });
}

}  // namespace tessel
