// A layer that keeps a writer from growing past a position.
#pragma once

#include <tessel/stream.h>

#include "foundation/checked.h"

namespace tessel {

class LimitedWriter final : public ICA_StreamWriter {
public:
    LimitedWriter(ICA_StreamWriter& inner, unsigned int limit) : m_inner(inner), m_limit(limit) {}

    unsigned int GetSize() override { return m_inner.GetSize(); }
    unsigned int GetPosition() override { return m_inner.GetPosition(); }
    int SetPosition(unsigned int position) override { return m_inner.SetPosition(position); }
    int ReadBlock(void* data, unsigned int size) override { return m_inner.ReadBlock(data, size); }

    // The range starts where this write would begin, and a block that passes the limit is refused
    // whole, before the inner writer sees it. With a limit of 100 and a position of 90, 10 bytes
    // go through and 11 fail.
    int WriteBlock(const void* data, unsigned int size) override {
        return RangeFits(GetPosition(), size, m_limit) && m_inner.WriteBlock(data, size);
    }

    ICA_StreamWriter& Inner() const { return m_inner; }

private:
    ICA_StreamWriter& m_inner;
    // An absolute position, not a count of bytes left.
    unsigned int m_limit;
};

}  // namespace tessel
