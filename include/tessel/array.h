/// @file
/// Growable arrays over the memory manager.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include <tessel/lock.h>
#include <tessel/memory.h>

/// @cond INTERNAL
namespace tessel::detail {

// The capacity to which a full container grows when it must hold `wanted` elements, at most
// `limit`. Arrays and byte buffers share the rule.
constexpr int GrownCapacity(int size, int capacity, int wanted, int growBy, int limit) {
    constexpr int kMinStep = 4;
    constexpr int kMaxStep = 1024;
    if (capacity == 0)
        return wanted;
    const int step = growBy != 0 ? growBy : std::clamp(size / 8, kMinStep, kMaxStep);
    return std::max(wanted, step > limit - capacity ? limit : capacity + step);
}

}  // namespace tessel::detail
/// @endcond

/// What CCA_ArrayTemplate and CCA_ObjArrayTemplate have in common.
///
/// Growing moves the elements bit for bit, so `T` must tolerate that. The array's lock only keeps
/// concurrent resizes apart: an array that one thread changes must not be read by another.
/// @tparam T The element type.
/// @tparam Constructed Whether new elements are constructed rather than filled with zero bytes.
template <class T, bool Constructed>
class CCA_ArrayBase : public CCA_Object {
public:
    /// An empty array.
    CCA_ArrayBase() = default;
    /// A copy of `source`; empty when memory runs out.
    CCA_ArrayBase(const CCA_ArrayBase& source) : CCA_Object() { Copy(source); }
    ~CCA_ArrayBase() { Release(); }

    /// The same as Copy().
    CCA_ArrayBase& operator=(const CCA_ArrayBase& source) {
        Copy(source);
        return *this;
    }

    /// Resizes the array. The first allocation is exact, and a size below 1 frees the storage.
    /// @param size The new number of elements.
    /// @param growBy The growth step to store: 0 for an eighth of the size (4 to 1024 elements),
    ///               -1 to keep the stored one.
    /// @return 0 when memory runs out; the elements are then unchanged.
    int SetSize(int size, int growBy = -1) {
        CCA_MutexLock lock(&m_lock);
        if (growBy != -1)
            m_growBy = growBy;
        if (size < 1) {
            Release();
            return 1;
        }
        if (size > m_capacity && !Grow(size))
            return 0;
        if (size > m_size)
            Construct(m_data + m_size, size - m_size);
        else
            DestroyFrom(size);
        m_size = size;
        return 1;
    }

    /// Takes over the elements and the growth step of `source`. Copies nothing when memory runs
    /// out.
    void Copy(const CCA_ArrayBase& source) {
        if (&source != this && SetSize(source.m_size, source.m_growBy))
            std::copy_n(source.m_data, m_size, m_data);
    }

    /// Appends an element, which may be one of this array's own.
    /// @return Its index; -1 when memory runs out.
    int Add(T element) {
        const int index = m_size;
        if (index == kMaxSize || !SetSize(index + 1))
            return -1;
        m_data[index] = std::move(element);
        return index;
    }

    /// Appends the elements of `source`, which may be this array. Appends nothing when memory runs
    /// out.
    void Append(const CCA_ArrayBase& source) {
        const int start = m_size;
        const int count = source.m_size;
        if (count <= kMaxSize - start && SetSize(start + count))
            std::copy_n(source.m_data, count, m_data + start);
    }

    /// The number of elements.
    int GetSize() const { return m_size; }
    /// The elements; null when nothing is allocated. Resizing invalidates the pointer.
    T* GetData() { return m_data; }
    /// The elements; null when nothing is allocated. Resizing invalidates the pointer.
    const T* GetData() const { return m_data; }

    /// The element at `index`, which is not checked.
    const T& GetAt(int index) const { return m_data[index]; }
    /// Assigns the element at `index`, which is not checked.
    void SetAt(int index, const T& element) { m_data[index] = element; }
    /// The element at `index`, which is not checked.
    T& operator[](int index) { return m_data[index]; }
    /// The element at `index`, which is not checked.
    const T& operator[](int index) const { return m_data[index]; }

    /// The first element, for range-based loops.
    T* begin() { return m_data; }
    /// The first element, for range-based loops.
    const T* begin() const { return m_data; }
    /// Past the last element.
    T* end() { return m_data + m_size; }
    /// Past the last element.
    const T* end() const { return m_data + m_size; }

private:
    // The most elements whose bytes the memory manager can be asked for.
    static constexpr int kMaxSize =
        static_cast<int>(std::min<std::size_t>(INT_MAX, UINT_MAX / sizeof(T)));

    bool Grow(int size) {
        if (size > kMaxSize)
            return false;
        const int capacity =
            tessel::detail::GrownCapacity(m_size, m_capacity, size, m_growBy, kMaxSize);
        const auto bytes =
            static_cast<unsigned int>(static_cast<std::size_t>(capacity) * sizeof(T));
        void* block = m_data ? CA_ReallocMemory(m_data, bytes) : CA_AllocMemory(bytes);
        if (!block)
            return false;
        m_data = static_cast<T*>(block);
        m_capacity = capacity;
        return true;
    }

    static void Construct(T* first, int count) {
        if constexpr (Constructed) {
            for (int i = 0; i < count; ++i)
                ::new (static_cast<void*>(first + i)) T();
        } else {
            std::memset(static_cast<void*>(first), 0, static_cast<std::size_t>(count) * sizeof(T));
        }
    }

    void DestroyFrom(int size) {
        while (m_size > size)
            m_data[--m_size].~T();
    }

    void Release() {
        DestroyFrom(0);
        if (m_data)
            CA_FreeMemory(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }

    CCA_MutexObject m_lock;
    T* m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
    int m_growBy = 0;
};

/// A growable array of plain values. New elements are all zero bytes.
template <class T>
class CCA_ArrayTemplate : public CCA_ArrayBase<T, false> {
    static_assert(std::is_trivially_copyable_v<T>, "use CCA_ObjArrayTemplate for this type");
};

/// A growable array of objects that are constructed, assigned and destroyed (last to first).
template <class T>
class CCA_ObjArrayTemplate : public CCA_ArrayBase<T, true> {};
