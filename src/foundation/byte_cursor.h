// Bounds-checked access to little-endian binary headers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

// Walks over a block of bytes. A step past the end fails the cursor for good, so a whole header can
// be taken apart, or put together, with one test of Ok() at the end.
template <class Byte>
class BasicByteCursor {
public:
    explicit BasicByteCursor(std::span<Byte> bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_bytes.size() - m_position; }

    // The next `count` bytes; none when there are fewer.
    std::span<Byte> Take(std::uint64_t count) {
        m_ok = m_ok && count <= Remaining();
        const std::span<Byte> taken = m_ok ? m_bytes.subspan(m_position, count) : std::span<Byte>();
        m_position = m_ok ? m_position + count : m_bytes.size();
        return taken;
    }

    void Skip(std::uint64_t count) { Take(count); }

    void Seek(std::uint64_t position) {
        m_position = 0;
        Skip(position);
    }

private:
    std::span<Byte> m_bytes;
    std::size_t m_position = 0;
    bool m_ok = true;
};

// Reads fields; once it has failed, every field is 0.
class ByteCursor : public BasicByteCursor<const std::uint8_t> {
public:
    using BasicByteCursor::BasicByteCursor;

    std::uint8_t U8() { return Read<std::uint8_t>(); }
    std::uint16_t U16() { return Read<std::uint16_t>(); }
    std::uint32_t U32() { return Read<std::uint32_t>(); }
    std::uint64_t U64() { return Read<std::uint64_t>(); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

private:
    template <class T>
    T Read() {
        const auto bytes = Take(sizeof(T));
        T value = 0;
        if (Ok()) {
            for (std::size_t i = 0; i < sizeof(T); ++i)
                value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
        }
        return value;
    }
};

// Writes fields; once it has failed, it writes nothing.
class ByteWriter : public BasicByteCursor<std::uint8_t> {
public:
    using BasicByteCursor::BasicByteCursor;

    void U8(std::uint8_t value) { Write(value); }
    void U16(std::uint16_t value) { Write(value); }
    void U32(std::uint32_t value) { Write(value); }

    void Bytes(std::span<const std::uint8_t> bytes) {
        const auto room = Take(bytes.size());
        std::copy_n(bytes.begin(), room.size(), room.begin());
    }

private:
    void Write(auto value) {
        const auto room = Take(sizeof value);
        for (std::size_t i = 0; i < room.size(); ++i)
            room[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
};

}  // namespace tessel
