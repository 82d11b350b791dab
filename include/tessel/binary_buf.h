/// @file
/// A growable byte buffer.
#pragma once

#include <tessel/memory.h>

/// A growable byte buffer, for one thread at a time.
///
/// When memory runs out an operation leaves the buffer as it was and reports nothing: a caller who
/// must know compares GetSize() with what it expected. What is appended may lie in the buffer
/// itself.
class TESSEL_API CCA_BinaryBuf : public CCA_Object {
public:
    /// An empty buffer that grows by at least 256 bytes at a time.
    CCA_BinaryBuf() = default;
    CCA_BinaryBuf(const CCA_BinaryBuf&) = delete;
    CCA_BinaryBuf& operator=(const CCA_BinaryBuf&) = delete;
    ~CCA_BinaryBuf();

    /// Resizes the buffer. New bytes are zero, and a size below 1 frees the storage.
    /// @param size The new number of bytes.
    /// @param growBy The growth step to store: 0 for an eighth of the size (4 to 1024 bytes), -1 to
    ///               keep the stored one.
    void SetSize(int size, int growBy = -1);

    /// Appends `count` bytes; nothing for null or a count below 1.
    void AppendBuf(const unsigned char* bytes, int count);
    /// Appends the bytes of `other`.
    void AppendBuf(const CCA_BinaryBuf& other);
    /// Appends one byte.
    void AppendByte(unsigned char value);
    /// Appends the four bytes of `value` in the machine's byte order.
    void AppendInteger(int value);
    /// Appends the four bytes of `value` in the machine's byte order.
    void AppendFloat(float value);
    /// Appends `text`, which may be null, without its terminator.
    void AppendString(const char* text);

    /// Frees the storage and keeps the growth step.
    void Empty();
    /// The bytes; null when the buffer is empty. Growing invalidates the pointer.
    unsigned char* GetData() const { return m_data; }
    /// The number of bytes.
    int GetSize() const { return m_size; }

    /// Hands the bytes over and leaves the buffer empty.
    /// @return A block that the caller releases with CA_FreeMemory(); null for an empty buffer.
    unsigned char* TakeOver();

private:
    static constexpr int kDefaultGrowBy = 256;

    bool Reserve(int size);

    unsigned char* m_data = nullptr;
    int m_capacity = 0;
    int m_size = 0;
    int m_growBy = kDefaultGrowBy;
};
