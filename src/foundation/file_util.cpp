// The wrappers of the C file functions, and whole-file reading, saving and copying.

#include <algorithm>
#include <climits>
#include <cstdio>

#include <tessel/string_converter.h>
#include <tessel/system.h>

#include "foundation/checked.h"
#include "foundation/file_stream.h"
#include "foundation/stream_util.h"
#include "platform/file.h"

using namespace tessel;

namespace {

std::FILE* ToFile(void* file) {
    return static_cast<std::FILE*>(file);
}

}  // namespace

void* CASYS_fopen(const char* path, const char* mode) {
    return path && mode ? std::fopen(path, mode) : nullptr;
}

void* CASYS_wfopen(const CA_WChar* path, const CA_WChar* mode) {
    return CASYS_fopen(CCA_StringConverter::unicode_to_local(path),
                       CCA_StringConverter::unicode_to_local(mode));
}

void CASYS_fclose(void* file) {
    if (file)
        std::fclose(ToFile(file));
}

void CASYS_fflush(void* file) {
    std::fflush(ToFile(file));
}

unsigned int CASYS_fread(void* buffer, unsigned int size, unsigned int count, void* file) {
    return static_cast<unsigned int>(std::fread(buffer, size, count, ToFile(file)));
}

unsigned int CASYS_fwrite(const void* data, unsigned int size, unsigned int count, void* file) {
    return static_cast<unsigned int>(std::fwrite(data, size, count, ToFile(file)));
}

int CASYS_fseek(void* file, unsigned int offset, CA_FSeekOrigin origin) {
    static_assert(CA_FSeekOrigin_Start == SEEK_SET && CA_FSeekOrigin_Current == SEEK_CUR &&
                  CA_FSeekOrigin_End == SEEK_END);
    const long distance =
        origin == CA_FSeekOrigin_Start ? long{offset} : long{static_cast<int>(offset)};
    return std::fseek(ToFile(file), distance, origin);
}

unsigned int CASYS_ftell(void* file) {
    return CheckedCast<unsigned int>(std::ftell(ToFile(file))).value_or(UINT_MAX);
}

unsigned char* CA_ReadStream(ICA_StreamReader* reader, unsigned int offset, unsigned int size) {
    if (!reader || size == 0)
        return nullptr;
    const PositionGuard guard(*reader);
    return ReadRange(*reader, offset, size).Release();
}

int CA_SaveFile(ICA_StreamReader* reader, const char* path) {
    if (!reader || reader->GetSize() == 0)
        return 0;
    const auto content = ReadWhole(*reader);
    return content && SaveBytes(path, content.span());
}

namespace {

// `target` is a path as the system takes it.
bool CopyTo(const std::unique_ptr<CCA_FileStreamReader>& reader, const char* target) {
    if (!reader || !target || *target == 0 || reader->Reads(target))
        return false;
    platform::Replacement copy(target);
    constexpr unsigned int kChunkSize = 16384;
    const auto chunk = Buffer<std::uint8_t>::Allocate(kChunkSize);
    if (!copy || !chunk)
        return false;
    for (unsigned int left = reader->GetSize(); left > 0;) {
        const unsigned int count = std::min(left, kChunkSize);
        if (!reader->ReadBlock(chunk.data(), count) ||
            copy.Output().Write(chunk.data(), count) != count)
            return false;
        left -= count;
    }
    return copy.Commit();
}

}  // namespace

int CA_CopyFile(const CA_WChar* source, const CA_WChar* target) {
    return CopyTo(CCA_FileStreamReader::Open(source, false),
                  CCA_StringConverter::unicode_to_local(target));
}

int CA_CopyFile(const char* source, const char* target) {
    return CopyTo(CCA_FileStreamReader::Open(source, false), target);
}
