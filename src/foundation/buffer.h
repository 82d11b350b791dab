// Ownership of memory and objects that come from the memory manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <tessel/memory.h>

#include "foundation/checked.h"

namespace tessel {

// A block of `size` zero bytes from the memory manager, to release with CA_FreeMemory; null when
// memory runs out. Cheaper than clearing what CA_AllocMemory gives.
void* AllocateZeroed(unsigned int size);

struct MemoryDeleter {
    void operator()(void* block) const { CA_FreeMemory(block); }
};

// A deleter that calls a C library's release function: std::unique_ptr<FILE, Calls<fclose>>.
template <auto Release>
struct Calls {
    void operator()(auto* resource) const { Release(resource); }
};

// A new object in the memory manager's memory; null when that runs out.
template <std::derived_from<CCA_Object> T, class... Args>
[[nodiscard]] std::unique_ptr<T> MakeUnique(Args&&... args) {
    return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
}

// Where `pointer` lies in `bytes`; nothing when it points elsewhere.
inline std::optional<std::size_t> OffsetInside(const void* pointer,
                                               std::span<const std::uint8_t> bytes) {
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(pointer) - reinterpret_cast<std::uintptr_t>(bytes.data());
    return offset < bytes.size() ? std::optional(offset) : std::nullopt;
}

// An owned block of plain elements. A buffer that could not be allocated tests false and is empty;
// one of no elements that could be tests true.
template <class T>
class Buffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Buffer() = default;
    Buffer(Buffer&& other) noexcept
        : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}

    Buffer& operator=(Buffer&& other) noexcept {
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    // Uninitialised elements. A negative count fails like one that is too large.
    [[nodiscard]] static Buffer Allocate(std::integral auto count) {
        Buffer buffer;
        static_cast<void>(buffer.Resize(count));
        return buffer;
    }

    [[nodiscard]] static Buffer Zeroed(std::integral auto count) {
        const auto bytes = CheckedMul<unsigned int>(count, sizeof(T));
        if (!bytes)
            return {};
        return Adopt(static_cast<T*>(AllocateZeroed(std::max(*bytes, 1U))),
                     static_cast<std::size_t>(count));
    }

    [[nodiscard]] static Buffer CopyOf(std::span<const T> elements) {
        Buffer buffer = Allocate(elements.size());
        if (buffer)
            std::copy(elements.begin(), elements.end(), buffer.data());
        return buffer;
    }

    // Takes over a block from CA_AllocMemory, which may be null.
    [[nodiscard]] static Buffer Adopt(T* block, std::size_t count) {
        Buffer buffer;
        buffer.m_data.reset(block);
        buffer.m_size = block ? count : 0;
        return buffer;
    }

    // Keeps the leading elements and leaves new ones uninitialised. A failure changes nothing.
    [[nodiscard]] bool Resize(std::integral auto count) {
        const auto bytes = CheckedMul<unsigned int>(count, sizeof(T));
        if (!bytes)
            return false;
        const unsigned int asked = std::max(*bytes, 1U);
        void* block = m_data ? CA_ReallocMemory(data(), asked) : CA_AllocMemory(asked);
        if (!block)
            return false;
        static_cast<void>(m_data.release());
        m_data.reset(static_cast<T*>(block));
        m_size = static_cast<std::size_t>(count);
        return true;
    }

    // Hands the block to the caller, who releases it with CA_FreeMemory.
    [[nodiscard]] T* Release() {
        m_size = 0;
        return m_data.release();
    }

    explicit operator bool() const { return m_data != nullptr; }
    T* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    T* begin() const { return data(); }
    T* end() const { return data() + m_size; }
    T& operator[](std::size_t index) const { return data()[index]; }
    std::span<T> span() const { return {data(), m_size}; }

private:
    std::unique_ptr<T, MemoryDeleter> m_data;
    std::size_t m_size = 0;
};

}  // namespace tessel
