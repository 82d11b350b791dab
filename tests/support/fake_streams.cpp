/*
 * Implements the in-memory streams and the sweeps that run a piece of code once for each read or
 * write that could fail. Both streams share Seek() and ReadFrom(), which either do the whole job
 * or leave the position alone. The sweeps make a fresh stream for each run, arm its fault with the
 * plan, and report back whether the fault struck.
 */
#include "support/fake_streams.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

int Seek(const Bytes& bytes, unsigned int& current, unsigned int position) {
    // A position equal to the size is allowed: it is the end, where an appending write begins.
    if (position > bytes.size())
        return 0;
    current = position;
    return 1;
}

int ReadFrom(const Bytes& bytes, unsigned int& position, void* buffer, unsigned int size) {
    // Widened before adding, since two 32-bit numbers could wrap around and pass the check.
    if (std::size_t{position} + size > bytes.size())
        return 0;
    std::copy_n(bytes.begin() + position, size, static_cast<std::uint8_t*>(buffer));
    position += size;
    return 1;
}

}  // namespace

Bytes ToBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes RandomBytes(std::size_t count, unsigned int seed) {
    Bytes bytes(count);
    std::generate(bytes.begin(), bytes.end(), std::mt19937(seed));
    return bytes;
}

Bytes ReadAll(ICA_StreamReader& reader) {
    Bytes bytes(reader.GetSize());
    EXPECT_TRUE(reader.SetPosition(0) && reader.ReadBlock(bytes.data(), reader.GetSize()));
    return bytes;
}

int FakeReader::SetPosition(unsigned int position) {
    return Seek(bytes, m_position, position);
}

int FakeReader::ReadBlock(void* buffer, unsigned int size) {
    return !reads.Strikes() && ReadFrom(bytes, m_position, buffer, size);
}

int FakeWriter::SetPosition(unsigned int position) {
    return Seek(bytes, m_position, position);
}

int FakeWriter::WriteBlock(const void* data, unsigned int size) {
    if (writes.Strikes())
        return 0;
    // Grows but does not shrink: 3 bytes at position 4 of 10 leave the size at 10.
    bytes.resize(std::max(bytes.size(), std::size_t{m_position} + size));
    std::copy_n(static_cast<const std::uint8_t*>(data), size, bytes.begin() + m_position);
    m_position += size;
    return 1;
}

int FakeWriter::ReadBlock(void* buffer, unsigned int size) {
    return ReadFrom(bytes, m_position, buffer, size);
}

void SweepReadFailures(const Bytes& content, const std::function<bool(FakeReader&)>& road) {
    SweepFailures([&](FailurePlan plan) {
        FakeReader reader(content);
        plan.ApplyTo(reader.reads);
        // The values in braces are evaluated from left to right, so the road has run before the
        // fault is asked.
        return RunOutcome{road(reader), reader.reads.HasStruck()};
    });
}

void SweepWriteFailures(const std::function<bool(FakeWriter&)>& road) {
    SweepFailures([&](FailurePlan plan) {
        FakeWriter writer;
        plan.ApplyTo(writer.writes);
        const RunOutcome outcome{road(writer), writer.writes.HasStruck()};
        EXPECT_FALSE(outcome.succeeded && outcome.metFailure) << "a failed write passed as success";
        return outcome;
    });
}

}  // namespace tessel::test
