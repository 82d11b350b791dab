// What every user of streams inside the library needs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <tessel/stream.h>

#include "foundation/buffer.h"

namespace tessel {

using ReaderPtr = std::unique_ptr<ICA_StreamReader>;
using WriterPtr = std::unique_ptr<ICA_StreamWriter>;

// Puts a reader back to where it was at the start of the scope.
class PositionGuard {
public:
    explicit PositionGuard(ICA_StreamReader& reader)
        : m_reader(reader), m_position(reader.GetPosition()) {}
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;
    ~PositionGuard() { m_reader.SetPosition(m_position); }

    unsigned int Position() const { return m_position; }

private:
    ICA_StreamReader& m_reader;
    unsigned int m_position;
};

// The number of bytes after the position; 0 when that is beyond the end.
unsigned int RemainingBytes(ICA_StreamReader& reader);

// Fills `bytes` from the position. Empty spans succeed without a call into the stream.
[[nodiscard]] bool Read(ICA_StreamReader& reader, std::span<std::uint8_t> bytes);
[[nodiscard]] bool ReadAt(ICA_StreamReader& reader, std::uint64_t offset,
                          std::span<std::uint8_t> bytes);
[[nodiscard]] bool Write(ICA_StreamWriter& writer, std::span<const std::uint8_t> bytes);

// A copy of a range, which is checked against the stream before anything is allocated. The reader
// is left behind the range.
[[nodiscard]] Buffer<std::uint8_t> ReadRange(ICA_StreamReader& reader, std::uint64_t offset,
                                             std::uint64_t size);
// A copy of the whole stream. The reader's position is left as it was.
[[nodiscard]] Buffer<std::uint8_t> ReadWhole(ICA_StreamReader& reader);

// ReadBlock() for a stream whose content is in memory.
[[nodiscard]] bool ReadFrom(std::span<const std::uint8_t> content, unsigned int& position,
                            void* buffer, unsigned int size);

// Copies `size` bytes from the reader's position to the writer's.
[[nodiscard]] bool CopyBytes(ICA_StreamReader& reader, ICA_StreamWriter& writer, unsigned int size);

// Flushes, and tells whether everything arrived. Flush() has no result, so only the library's own
// file writer can say no.
[[nodiscard]] bool FlushChecked(ICA_StreamWriter& writer);

// Creates or replaces a file, which is left as it was on failure; false also when the write only
// fails as the file is closed. The path reaches the system as it stands.
[[nodiscard]] bool SaveBytes(const char* path, std::span<const std::uint8_t> bytes);

// A reader that owns the bytes; null for a buffer that tests false, and when memory runs out.
[[nodiscard]] ReaderPtr ReaderOver(Buffer<std::uint8_t> bytes);
// The same for the content of a memory writer, which is left empty.
[[nodiscard]] ReaderPtr DetachToReader(ICA_StreamWriter& writer);

}  // namespace tessel
