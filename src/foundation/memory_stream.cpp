/*
 * Keeps streams in memory. The reader works on a fixed span of bytes, which it frees at the end
 * only if told that it owns them; the writer fills a growing CCA_BinaryBuf. Reads on both sides go
 * through ReadFrom(), which checks the range and moves the position on. The writer keeps its
 * position within the content, so that a write starts inside it or right at its end and leaves no
 * gap of unset bytes.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include <tessel/binary_buf.h>
#include <tessel/stream.h>

#include "foundation/buffer.h"
#include "foundation/checked.h"
#include "foundation/stream_util.h"

namespace tessel {
namespace {

class CCA_MemoryStreamReader final : public CCA_Object, public ICA_StreamReader {
public:
    CCA_MemoryStreamReader(std::span<std::uint8_t> content, bool owns)
        : m_content(content), m_owned(owns ? content.data() : nullptr) {}

    unsigned int GetSize() override { return static_cast<unsigned int>(m_content.size()); }
    unsigned int GetPosition() override { return m_position; }

    // A position beyond the end is taken as it is; it is the next read that fails there.
    int SetPosition(unsigned int position) override {
        m_position = position;
        return 1;
    }

    int ReadBlock(void* buffer, unsigned int size) override {
        return ReadFrom(m_content, m_position, buffer, size);
    }

    unsigned char* GetBuffer() override { return m_content.data(); }

    // The clone owns a copy of the bytes, even when this reader only borrows them, so it may
    // outlive both.
    ICA_StreamReader* Clone() override {
        ReaderPtr clone = ReaderOver(Buffer<std::uint8_t>::CopyOf(m_content));
        if (clone)
            clone->SetPosition(m_position);
        return clone.release();
    }

private:
    std::span<std::uint8_t> m_content;
    std::unique_ptr<std::uint8_t, MemoryDeleter> m_owned;
    unsigned int m_position = 0;
};

class CCA_MemoryStreamWriter final : public CCA_Object, public ICA_StreamWriter {
public:
    explicit CCA_MemoryStreamWriter(int growBy) : m_growBy(growBy) {}

    unsigned int GetSize() override { return static_cast<unsigned int>(m_content.GetSize()); }
    unsigned int GetPosition() override { return m_position; }

    int SetPosition(unsigned int position) override {
        if (position > GetSize())
            return 0;
        m_position = position;
        return 1;
    }

    // Overwrites what lies after the position and grows the content only by what sticks out: 5
    // bytes written at position 8 of 10 replace 2, append 3 and leave size and position at 13.
    int WriteBlock(const void* data, unsigned int size) override {
        const auto end = CheckedAdd<int>(m_position, size);
        if (!end)
            return 0;
        // Growing may move bytes that lie in this writer.
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const auto ownOffset = OffsetInside(bytes, Content());
        if (*end > m_content.GetSize() && !Grow(*end))
            return 0;
        // The source may overlap the target when it lies in this writer, hence memmove. An empty
        // write may come with null pointers, which memmove must not be given.
        if (size > 0)
            std::memmove(GetBuffer() + m_position, ownOffset ? GetBuffer() + *ownOffset : bytes,
                         size);
        m_position += size;
        return 1;
    }

    int ReadBlock(void* buffer, unsigned int size) override {
        return ReadFrom(Content(), m_position, buffer, size);
    }

    unsigned char* GetBuffer() override { return m_content.GetData(); }

    ICA_StreamWriter* Clone() override {
        auto clone = MakeUnique<CCA_MemoryStreamWriter>(m_growBy);
        if (!clone || !clone->WriteBlock(GetBuffer(), GetSize()))
            return nullptr;
        // Writing left the clone's position at its end, so it is set only now.
        clone->m_position = m_position;
        return clone.release();
    }

    unsigned char* Detach() override {
        m_position = 0;
        return m_content.TakeOver();
    }

private:
    std::span<const std::uint8_t> Content() { return {GetBuffer(), GetSize()}; }

    bool Grow(int size) {
        // A step in proportion to the size keeps writing linear even when the memory manager has
        // to copy. When that much is not to be had, what is needed may still be.
        constexpr int kMinStep = 256;
        // With 10000 bytes held and a small m_growBy the first step is 5000; at 300 bytes the
        // minimum of 256 wins over the half, 150.
        for (const int step : {std::max({m_growBy, kMinStep, m_content.GetSize() / 2}), 1}) {
            m_content.SetSize(size, step);
            if (m_content.GetSize() == size)
                return true;
        }
        return false;
    }

    CCA_BinaryBuf m_content;
    unsigned int m_position = 0;
    int m_growBy;
};

}  // namespace
}  // namespace tessel

ICA_StreamReader* ICA_StreamReader::CreateMemoryStreamReader(unsigned char* data, unsigned int size,
                                                             int owns) {
    return data ? new tessel::CCA_MemoryStreamReader({data, size}, owns != 0) : nullptr;
}

ICA_StreamWriter* ICA_StreamWriter::CreateMemoryStreamWriter(int growBy) {
    return new tessel::CCA_MemoryStreamWriter(growBy);
}
