// Connects libtiff to the library's streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include <tiffio.h>

#include "foundation/buffer.h"
#include "graphics/dib_util.h"

namespace tessel {

using TiffPtr = std::unique_ptr<TIFF, Calls<TIFFClose>>;
using TiffOptionsPtr = std::unique_ptr<TIFFOpenOptions, Calls<TIFFOpenOptionsFree>>;

// Options that keep libtiff from asking for more at once than a bitmap may hold; null when memory
// runs out.
inline TiffOptionsPtr LimitedTiffOptions() {
    TiffOptionsPtr options(TIFFOpenOptionsAlloc());
    if (options)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxDibBytes);
    return options;
}

// The procedures through which libtiff uses a FileSource or a FileSink.
template <class File>
class TiffClient {
public:
    // The file must outlive the result, which is null on failure. The options may be null.
    static TiffPtr Open(File& file, const char* mode, TIFFOpenOptions* options) {
        return TiffPtr(TIFFClientOpenExt("", mode, &file, Read, Write, Seek, Close, Size, nullptr,
                                         nullptr, options));
    }

    // For reading a file whose bytes all lie in memory, which libtiff then reads in place.
    static TiffPtr OpenMapped(File& file, TIFFOpenOptions* options) {
        return TiffPtr(
            TIFFClientOpenExt("", "r", &file, Read, Write, Seek, Close, Size, Map, Unmap, options));
    }

private:
    static File& FileOf(thandle_t handle) { return *static_cast<File*>(handle); }

    static std::span<std::uint8_t> Bytes(void* data, tmsize_t size) {
        return {static_cast<std::uint8_t*>(data), static_cast<std::size_t>(size)};
    }

    static tmsize_t Read(thandle_t handle, void* data, tmsize_t size) {
        return FileOf(handle).Read(Bytes(data, size)) ? size : 0;
    }

    static tmsize_t Write(thandle_t handle, void* data, tmsize_t size) {
        if constexpr (requires(File & file) { file.Write(Bytes(data, size)); })
            return FileOf(handle).Write(Bytes(data, size)) ? size : 0;
        else
            return 0;
    }

    static toff_t Seek(thandle_t handle, toff_t offset, int whence) {
        File& file = FileOf(handle);
        if (whence == SEEK_CUR)
            offset += file.Position();
        else if (whence == SEEK_END)
            offset += file.Size();
        return file.Seek(offset) ? offset : static_cast<toff_t>(-1);
    }

    static int Map(thandle_t handle, void** base, toff_t* size) {
        const std::span<std::uint8_t> bytes = FileOf(handle).Bytes();
        *base = bytes.data();
        *size = bytes.size();
        return bytes.data() != nullptr;
    }

    static void Unmap(thandle_t, void*, toff_t) {}

    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t handle) { return FileOf(handle).Size(); }
};

}  // namespace tessel
