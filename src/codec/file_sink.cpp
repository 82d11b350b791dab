/*
 * Keeps a position and a size of its own, relative to m_start, and moves the writer only when
 * bytes are to be transferred or the file is finished. Outcomes pass through Check, which holds on
 * to the first failure, so that MoveWriterTo then stops later steps before they touch the writer.
 */
#include "codec/file_sink.h"

#include <algorithm>
#include <array>

#include "foundation/checked.h"
#include "foundation/stream_util.h"

namespace tessel {

bool FileSink::Seek(std::uint64_t position) {
    m_position = position;
    return Check(CheckedAdd<unsigned int>(m_start, position).has_value());
}

bool FileSink::Read(std::span<std::uint8_t> bytes) {
    return Check(RangeFits(m_position, bytes.size(), m_size) && MoveWriterTo(m_position) &&
                 m_writer.ReadBlock(bytes.data(), static_cast<unsigned int>(bytes.size()))) &&
           Seek(m_position + bytes.size());
}

bool FileSink::Write(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 512> kZeros = {};
    // WriteAt raises m_size with each piece, which ends the loop: from size 100 to position 1300
    // it writes 512, 512 and 176 zeros.
    while (m_size < m_position) {
        const std::size_t count = std::min<std::uint64_t>(m_position - m_size, kZeros.size());
        if (!WriteAt(m_size, std::span(kZeros).first(count)))
            return false;
    }
    return WriteAt(m_position, bytes) && Seek(m_position + bytes.size());
}

bool FileSink::Finish() {
    return Check(MoveWriterTo(m_size) && FlushChecked(m_writer));
}

bool FileSink::MoveWriterTo(std::uint64_t position) {
    // The cast loses nothing for a position that Seek has accepted, and after a refused one
    // m_failed is set.
    return !m_failed && m_writer.SetPosition(m_start + static_cast<unsigned int>(position));
}

bool FileSink::WriteAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    m_size = std::max(m_size, position + bytes.size());
    return Check(MoveWriterTo(position) && tessel::Write(m_writer, bytes));
}

bool FileSink::Check(bool succeeded) {
    m_failed = m_failed || !succeeded;
    return !m_failed;
}

}  // namespace tessel
