// What the stream interfaces do by default, and the reader over a range of another.

#include <tessel/stream.h>

#include "foundation/checked.h"

namespace tessel {
namespace {

// A window onto part of another reader: position p here is m_offset + p there. Only a reference to
// the parent is held, so the parent must outlive this reader.
class CCA_SubStreamReader final : public CCA_Object, public ICA_StreamReader {
public:
    CCA_SubStreamReader(ICA_StreamReader& parent, unsigned int offset, unsigned int size)
        : m_parent(parent), m_offset(offset), m_size(size) {}

    unsigned int GetSize() override { return m_size; }
    unsigned int GetPosition() override { return m_position; }

    int SetPosition(unsigned int position) override {
        if (position > m_size)
            return 0;
        m_position = position;
        return 1;
    }

    // Seeks the parent before each read, since other users may have moved it, and leaves it behind
    // the bytes read. With offset 100, size 50 and position 10, a read of 40 starts at 110 in the
    // parent, and one of 41 is refused. The position moves only on success.
    int ReadBlock(void* buffer, unsigned int size) override {
        if (!RangeFits(m_position, size, m_size) || !m_parent.SetPosition(m_offset + m_position) ||
            !m_parent.ReadBlock(buffer, size))
            return 0;
        m_position += size;
        return 1;
    }

private:
    ICA_StreamReader& m_parent;
    unsigned int m_offset;
    unsigned int m_size;
    unsigned int m_position = 0;
};

}  // namespace
}  // namespace tessel

ICA_StreamReader* ICA_StreamReader::CreateSubStreamReader(ICA_StreamReader* parent,
                                                          unsigned int offset, unsigned int size) {
    // Checked once here, so that m_offset + m_position stays within the size the parent has now.
    if (!parent || !tessel::RangeFits(offset, size, parent->GetSize()))
        return nullptr;
    return new tessel::CCA_SubStreamReader(*parent, offset, size);
}

ICA_StreamReader::~ICA_StreamReader() = default;

unsigned char* ICA_StreamReader::GetBuffer() {
    return nullptr;
}

ICA_StreamReader* ICA_StreamReader::Clone() {
    return nullptr;
}

CCA_WString ICA_StreamReader::GetFileName() {
    return {};
}

ICA_StreamWriter::~ICA_StreamWriter() = default;

void ICA_StreamWriter::Flush() {}

unsigned char* ICA_StreamWriter::GetBuffer() {
    return nullptr;
}

ICA_StreamWriter* ICA_StreamWriter::Clone() {
    return nullptr;
}

unsigned char* ICA_StreamWriter::Detach() {
    return nullptr;
}

CCA_WString ICA_StreamWriter::GetFileName() {
    return {};
}
