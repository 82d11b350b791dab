// Streams as a caller would write them: over a vector, without GetBuffer() or Clone(), counting
// their calls and failing on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <tessel/stream.h>

#include "support/fault.h"

namespace tessel::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
// Bytes that do not compress, the same for the same seed.
Bytes RandomBytes(std::size_t count, unsigned int seed = 1);
// Everything in a reader, from position 0.
Bytes ReadAll(ICA_StreamReader& reader);

class FakeReader : public ICA_StreamReader {
public:
    explicit FakeReader(Bytes content) : bytes(std::move(content)) {}

    unsigned int GetSize() override { return static_cast<unsigned int>(bytes.size()); }
    unsigned int GetPosition() override { return m_position; }
    int SetPosition(unsigned int position) override;
    int ReadBlock(void* buffer, unsigned int size) override;

    Bytes bytes;
    Fault reads;

private:
    unsigned int m_position = 0;
};

class FakeWriter : public ICA_StreamWriter {
public:
    unsigned int GetSize() override { return static_cast<unsigned int>(bytes.size()); }
    unsigned int GetPosition() override { return m_position; }
    int SetPosition(unsigned int position) override;
    int WriteBlock(const void* data, unsigned int size) override;
    int ReadBlock(void* buffer, unsigned int size) override;

    Bytes bytes;
    Fault writes;

private:
    unsigned int m_position = 0;
};

// Runs `road` over `content` with its first read failing, then its second, and so on until a run
// meets no failure; each failure is tried alone and with all later reads failing too. The road
// tells whether it succeeded and checks its own result when it did. The last run must succeed.
void SweepReadFailures(const Bytes& content, const std::function<bool(FakeReader&)>& road);

// The same for writes. A run that met a failure must not report success.
void SweepWriteFailures(const std::function<bool(FakeWriter&)>& road);

}  // namespace tessel::test
