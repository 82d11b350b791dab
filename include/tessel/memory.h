/// @file
/// The replaceable memory manager, and the base class that allocates objects through it.
#pragma once

#include <cstddef>

#include <tessel/base.h>

extern "C" {

/// A memory manager. Each function gets the record itself first, so a host can keep its own state
/// behind it.
///
/// A block is always released through the manager that is installed at that moment, so a
/// replacement must accept blocks that came from `malloc`. A manager that is used from several
/// threads must be safe for that.
struct CA_MemoryMgr {
    /// The size of this record in bytes. The library never reads it.
    unsigned int size;
    /// Allocates a block; null on failure.
    void* (*Alloc)(CA_MemoryMgr* self, unsigned int size);
    /// Resizes a block and keeps its contents; null on failure, which leaves the block alone.
    void* (*Realloc)(CA_MemoryMgr* self, void* block, unsigned int size);
    /// Releases a block.
    void (*Free)(CA_MemoryMgr* self, void* block);
    /// `Alloc` with the caller's place in the source.
    void* (*AllocDebug)(CA_MemoryMgr* self, unsigned int size, const char* file, int line);
    /// `Realloc` with the caller's place in the source.
    void* (*ReallocDebug)(CA_MemoryMgr* self, void* block, unsigned int size, const char* file,
                          int line);
    /// `Free` for the debug path.
    void (*FreeDebug)(CA_MemoryMgr* self, void* block);
    /// Unused; 0.
    unsigned int reserved;
};

/// Allocates through the installed manager, or with `malloc` when there is none.
/// @return A block for CA_FreeMemory(); null when memory runs out.
TESSEL_API void* CA_AllocMemory(unsigned int size);
/// CA_AllocMemory() that tells the manager where the request comes from.
TESSEL_API void* CA_AllocMemoryDebug(unsigned int size, const char* file, int line);
/// Resizes a block through the installed manager, or with `realloc` when there is none.
/// @return The block, which may have moved; null when memory runs out, and `block` stays valid.
TESSEL_API void* CA_ReallocMemory(void* block, unsigned int size);
/// CA_ReallocMemory() that tells the manager where the request comes from.
TESSEL_API void* CA_ReallocMemoryDebug(void* block, unsigned int size, const char* file, int line);
/// Releases a block through the installed manager, or with `free` when there is none.
TESSEL_API void CA_FreeMemory(void* block);
/// CA_FreeMemory() through the manager's debug path.
TESSEL_API void CA_FreeMemoryDebug(void* block);

/// Installs a fresh manager over the process heap. An earlier record is dropped, not released.
TESSEL_API void CA_CreateDefaultMemoryMgr();
/// Installs a manager and releases the previous record. Call it after CCA_Context::Create(), and
/// never while another thread is inside the library.
/// @param manager A record from `malloc`, which the library takes over; null for the process heap.
TESSEL_API void CA_SetMemoryMgr(CA_MemoryMgr* manager);
/// The installed manager, or null.
TESSEL_API CA_MemoryMgr* CA_GetMemoryMgr();
/// Releases the installed record, if any, and leaves none installed.
TESSEL_API void CA_DestroyMemoryMgr();

}  // extern "C"

/// Base of the classes that live in the memory manager's memory. When memory runs out, a
/// new-expression yields null and runs no constructor; it never throws.
class TESSEL_API CCA_Object {
public:
    /// Allocates one object.
    static void* operator new(std::size_t size) noexcept;
    /// Allocates an array.
    static void* operator new[](std::size_t size) noexcept;
    /// Allocates one object through the manager's debug path: `new (__FILE__, __LINE__) T`.
    static void* operator new(std::size_t size, const char* file, int line) noexcept;
    /// Allocates an array through the manager's debug path.
    static void* operator new[](std::size_t size, const char* file, int line) noexcept;
    /// Constructs in place.
    static void* operator new(std::size_t, void* where) noexcept { return where; }

    /// Releases one object.
    static void operator delete(void* block) noexcept;
    /// Releases an array.
    static void operator delete[](void* block) noexcept;
    /// Releases one object of the file-and-line form, through the manager's plain `Free`.
    static void operator delete(void* block, const char* file, int line) noexcept;
    /// Releases an array of the file-and-line form, through the manager's plain `Free`.
    static void operator delete[](void* block, const char* file, int line) noexcept;
    /// The counterpart of construction in place; does nothing.
    static void operator delete(void*, void*) noexcept {}
};
