// Random access to a file that is being written somewhere inside a writer.
#pragma once

#include <cstdint>
#include <span>

#include <tessel/stream.h>

namespace tessel {

// Behaves like a new file of the operating system's that begins where the writer stood at first:
// it starts empty, and a write beyond its end fills the gap with zeros. After one failure it leaves
// the writer alone, and every later step fails.
class FileSink {
public:
    explicit FileSink(ICA_StreamWriter& writer) : m_writer(writer), m_start(writer.GetPosition()) {}

    std::uint64_t Size() const { return m_size; }
    std::uint64_t Position() const { return m_position; }
    bool HasFailed() const { return m_failed; }

    bool Seek(std::uint64_t position);
    [[nodiscard]] bool Read(std::span<std::uint8_t> bytes);
    [[nodiscard]] bool Write(std::span<const std::uint8_t> bytes);

    // Leaves the writer flushed and behind the file; false unless the whole file arrived.
    [[nodiscard]] bool Finish();
    // Gives up as after a failure. The writer need not exist any more.
    void Abandon() { m_failed = true; }

private:
    bool MoveWriterTo(std::uint64_t position);
    bool WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes);
    bool Check(bool succeeded);

    ICA_StreamWriter& m_writer;
    unsigned int m_start;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
    bool m_failed = false;
};

}  // namespace tessel
