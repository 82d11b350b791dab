/*
 * Wraps the streams' raw calls, which take pointers and unsigned int counts, for callers that hold
 * spans, 64-bit offsets and owning buffers. Read(), ReadAt() and Write() turn down values that do
 * not fit instead of cutting them off. The functions that return a copy build on these, and
 * ReaderOver() passes a buffer's ownership on to a memory reader without copying.
 */
#include "foundation/stream_util.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/checked.h"
#include "foundation/file_stream.h"
#include "platform/file.h"

namespace tessel {

unsigned int RemainingBytes(ICA_StreamReader& reader) {
    const unsigned int size = reader.GetSize();
    // Clamping keeps the unsigned difference from wrapping: position 12 in 10 bytes gives 10 - 10
    // = 0.
    return size - std::min(reader.GetPosition(), size);
}

bool Read(ICA_StreamReader& reader, std::span<std::uint8_t> bytes) {
    const auto size = CheckedCast<unsigned int>(bytes.size());
    return bytes.empty() || (size && reader.ReadBlock(bytes.data(), *size));
}

bool ReadAt(ICA_StreamReader& reader, std::uint64_t offset, std::span<std::uint8_t> bytes) {
    const auto position = CheckedCast<unsigned int>(offset);
    return position && reader.SetPosition(*position) && Read(reader, bytes);
}

bool Write(ICA_StreamWriter& writer, std::span<const std::uint8_t> bytes) {
    const auto size = CheckedCast<unsigned int>(bytes.size());
    return bytes.empty() || (size && writer.WriteBlock(bytes.data(), *size));
}

Buffer<std::uint8_t> ReadRange(ICA_StreamReader& reader, std::uint64_t offset, std::uint64_t size) {
    if (!RangeFits(offset, size, reader.GetSize()))
        return {};
    auto bytes = Buffer<std::uint8_t>::Allocate(size);
    if (!bytes || !ReadAt(reader, offset, bytes.span()))
        return {};
    return bytes;
}

Buffer<std::uint8_t> ReadWhole(ICA_StreamReader& reader) {
    const PositionGuard guard(reader);
    return ReadRange(reader, 0, reader.GetSize());
}

bool ReadFrom(std::span<const std::uint8_t> content, unsigned int& position, void* buffer,
              unsigned int size) {
    if (!RangeFits(position, size, content.size()))
        return false;
    // An empty read is valid at the end of the content, but there is no element at `position` to
    // take the address of.
    if (size > 0)
        std::memmove(buffer, &content[position], size);
    position += size;
    return true;
}

bool CopyBytes(ICA_StreamReader& reader, ICA_StreamWriter& writer, unsigned int size) {
    constexpr unsigned int kChunkSize = 64 * 1024;
    const auto buffer = Buffer<std::uint8_t>::Allocate(std::min(size, kChunkSize));
    if (!buffer)
        return false;
    // 150000 bytes go in chunks of 65536, 65536 and 18928. When a later chunk fails, the earlier
    // ones stay written.
    while (size > 0) {
        const unsigned int count = std::min(size, kChunkSize);
        if (!reader.ReadBlock(buffer.data(), count) || !writer.WriteBlock(buffer.data(), count))
            return false;
        size -= count;
    }
    return true;
}

bool FlushChecked(ICA_StreamWriter& writer) {
    writer.Flush();
    const auto* file = dynamic_cast<const CCA_FileStreamWriter*>(&writer);
    return !file || !file->HasFailed();
}

bool SaveBytes(const char* path, std::span<const std::uint8_t> bytes) {
    platform::Replacement file(path);
    // Commit() comes last and only once all bytes were taken, so a short write does not replace
    // the old file.
    return file && file.Output().Write(bytes.data(), bytes.size()) == bytes.size() && file.Commit();
}

ReaderPtr ReaderOver(Buffer<std::uint8_t> bytes) {
    ReaderPtr reader(ICA_StreamReader::CreateMemoryStreamReader(
        bytes.data(), static_cast<unsigned int>(bytes.size()), 1));
    // Ownership passes only once the reader exists; until then `bytes` still frees the block.
    if (reader)
        static_cast<void>(bytes.Release());
    return reader;
}

ReaderPtr DetachToReader(ICA_StreamWriter& writer) {
    // The size has to be read first, since Detach() leaves a memory writer empty.
    const unsigned int size = writer.GetSize();
    return ReaderOver(Buffer<std::uint8_t>::Adopt(writer.Detach(), size));
}

}  // namespace tessel
