/*
 * Keeps bytes in one growing block of memory. The append methods end up in AppendBuf(), which
 * makes room through Reserve(); if that fails, the contents and the size stay as they were.
 */
#include <climits>
#include <cstring>
#include <utility>

#include <tessel/array.h>
#include <tessel/binary_buf.h>

#include "foundation/buffer.h"
#include "foundation/checked.h"

CCA_BinaryBuf::~CCA_BinaryBuf() {
    Empty();
}

bool CCA_BinaryBuf::Reserve(int size) {
    if (size <= m_capacity)
        return true;
    const int capacity = tessel::detail::GrownCapacity(m_size, m_capacity, size, m_growBy, INT_MAX);
    const auto bytes = static_cast<unsigned int>(capacity);
    void* block = m_data ? CA_ReallocMemory(m_data, bytes) : CA_AllocMemory(bytes);
    if (!block && m_data) {
        // A host's manager may be unable to resize a block and still able to give a new one.
        block = CA_AllocMemory(bytes);
        if (block) {
            std::memcpy(block, m_data, static_cast<std::size_t>(m_size));
            CA_FreeMemory(m_data);
        }
    }
    if (!block)
        return false;
    m_data = static_cast<unsigned char*>(block);
    m_capacity = capacity;
    return true;
}

void CCA_BinaryBuf::SetSize(int size, int growBy) {
    if (growBy != -1)
        m_growBy = growBy;
    // A size below 1 frees the block, while a smaller positive size keeps it and its capacity.
    if (size < 1)
        return Empty();
    if (!Reserve(size))
        return;
    // The bytes past the old size may be left over from earlier contents, so they are cleared.
    if (size > m_size)
        std::memset(m_data + m_size, 0, static_cast<std::size_t>(size - m_size));
    m_size = size;
}

void CCA_BinaryBuf::AppendBuf(const unsigned char* bytes, int count) {
    const auto size = tessel::CheckedAdd<int>(m_size, count);
    if (!bytes || count < 1 || !size)
        return;
    // Growing may move bytes that lie in this buffer.
    const auto ownOffset = tessel::OffsetInside(bytes, {m_data, static_cast<std::size_t>(m_size)});
    if (!Reserve(*size))
        return;
    // The offset was taken before Reserve() and is applied to the new block, because the old one
    // may be gone. This also lets a buffer be appended to itself.
    std::memmove(m_data + m_size, ownOffset ? m_data + *ownOffset : bytes,
                 static_cast<std::size_t>(count));
    m_size = *size;
}

void CCA_BinaryBuf::AppendBuf(const CCA_BinaryBuf& other) {
    AppendBuf(other.m_data, other.m_size);
}

void CCA_BinaryBuf::AppendByte(unsigned char value) {
    AppendBuf(&value, sizeof value);
}

void CCA_BinaryBuf::AppendInteger(int value) {
    // The bytes go in as they lie in memory, in the machine's own byte order.
    AppendBuf(reinterpret_cast<const unsigned char*>(&value), sizeof value);
}

void CCA_BinaryBuf::AppendFloat(float value) {
    AppendBuf(reinterpret_cast<const unsigned char*>(&value), sizeof value);
}

void CCA_BinaryBuf::AppendString(const char* text) {
    if (text) {
        // The terminator is left out, and a length that does not fit an int appends nothing.
        AppendBuf(reinterpret_cast<const unsigned char*>(text),
                  tessel::CheckedCast<int>(std::strlen(text)).value_or(0));
    }
}

void CCA_BinaryBuf::Empty() {
    if (m_data)
        CA_FreeMemory(m_data);
    m_data = nullptr;
    m_capacity = m_size = 0;
}

unsigned char* CCA_BinaryBuf::TakeOver() {
    if (m_capacity > m_size) {
        // If shrinking fails, the larger block is handed over as it is. The caller then owns the
        // block and has to read the size beforehand, since it is reset here.
        if (void* shrunk = CA_ReallocMemory(m_data, static_cast<unsigned int>(m_size)))
            m_data = static_cast<unsigned char*>(shrunk);
    }
    m_capacity = m_size = 0;
    return std::exchange(m_data, nullptr);
}
