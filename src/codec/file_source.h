// Random access to a file that begins somewhere inside a reader.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/checked.h"
#include "foundation/stream_util.h"

namespace tessel {

// Counts offsets from where the reader stood at first. It also tells a file that is too short from
// a reader that fails: the libraries take both for the end of the data, and often carry on.
class FileSource {
public:
    explicit FileSource(ICA_StreamReader& reader)
        : m_reader(reader), m_start(reader.GetPosition()), m_size(RemainingBytes(reader)) {}

    std::uint64_t Size() const { return m_size; }
    std::uint64_t Position() const { return m_position; }
    // The file's bytes when the reader holds them all in memory; empty otherwise.
    std::span<std::uint8_t> Bytes() const {
        std::uint8_t* buffer = m_reader.GetBuffer();
        return buffer ? std::span(buffer + m_start, m_size) : std::span<std::uint8_t>();
    }
    // Whether the reader has refused bytes that it holds. Every read fails from then on.
    bool HasFailed() const { return m_failed; }

    // Refuses a position beyond the end.
    bool Seek(std::uint64_t position) {
        if (position > m_size)
            return false;
        m_position = position;
        return true;
    }

    [[nodiscard]] bool Read(std::span<std::uint8_t> bytes) {
        if (!RangeFits(m_position, bytes.size(), m_size))
            return false;
        // Moving a file's reader costs a system call even when it goes nowhere.
        const std::uint64_t offset = m_start + m_position;
        m_failed = m_failed ||
                   !(offset == m_reader.GetPosition() ? tessel::Read(m_reader, bytes)
                                                      : tessel::ReadAt(m_reader, offset, bytes));
        m_position += bytes.size();
        return !m_failed;
    }

    [[nodiscard]] bool ReadAt(std::uint64_t position, std::span<std::uint8_t> bytes) {
        return Seek(position) && Read(bytes);
    }

private:
    ICA_StreamReader& m_reader;
    std::uint64_t m_start;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
    bool m_failed = false;
};

}  // namespace tessel
