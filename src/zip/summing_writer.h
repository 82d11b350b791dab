// A layer that sums the CRC-32 of what is written through it, in the order written.
#pragma once

#include <tessel/stream.h>

#include "zip/coder.h"

namespace tessel {

class SummingWriter final : public ICA_StreamWriter {
public:
    explicit SummingWriter(ICA_StreamWriter& inner) : m_inner(inner) {}

    unsigned int GetSize() override { return m_inner.GetSize(); }
    unsigned int GetPosition() override { return m_inner.GetPosition(); }
    int SetPosition(unsigned int position) override { return m_inner.SetPosition(position); }
    int ReadBlock(void* data, unsigned int size) override { return m_inner.ReadBlock(data, size); }

    int WriteBlock(const void* data, unsigned int size) override {
        if (!m_inner.WriteBlock(data, size))
            return 0;
        m_crc = Crc32({static_cast<const std::uint8_t*>(data), size}, m_crc);
        return 1;
    }

    // Of all the bytes that were written.
    unsigned int Crc() const { return m_crc; }

private:
    ICA_StreamWriter& m_inner;
    unsigned int m_crc = 0;
};

}  // namespace tessel
