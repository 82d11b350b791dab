#include <cstdlib>
#include <cstring>

#include <tessel/memory.h>

#include "foundation/buffer.h"
#include "foundation/checked.h"
#include "foundation/memory_shortage.h"

namespace {

constexpr CA_MemoryMgr kHeapManager = {
    .size = sizeof(CA_MemoryMgr),
    .Alloc = [](CA_MemoryMgr*, unsigned int size) { return std::malloc(size); },
    .Realloc = [](CA_MemoryMgr*, void* block,
                  unsigned int size) { return std::realloc(block, size); },
    .Free = [](CA_MemoryMgr*, void* block) { std::free(block); },
    .AllocDebug = [](CA_MemoryMgr*, unsigned int size, const char*,
                     int) { return std::malloc(size); },
    .ReallocDebug = [](CA_MemoryMgr*, void* block, unsigned int size, const char*,
                       int) { return std::realloc(block, size); },
    .FreeDebug = [](CA_MemoryMgr*, void* block) { std::free(block); },
    .reserved = 0,
};

CA_MemoryMgr* installed = nullptr;
thread_local std::uint64_t shortages = 0;

const CA_MemoryMgr& Manager() {
    return installed ? *installed : kHeapManager;
}

void* Noted(void* block, unsigned int size) {
    if (!block && size > 0)
        tessel::NoteMemoryShortage();
    return block;
}

}  // namespace

namespace tessel {

void NoteMemoryShortage() {
    ++shortages;
}

std::uint64_t MemoryShortagesOnThisThread() {
    return shortages;
}

}  // namespace tessel

void* CA_AllocMemory(unsigned int size) {
    return Noted(Manager().Alloc(installed, size), size);
}

namespace tessel {

void* AllocateZeroed(unsigned int size) {
    // The process heap hands out large blocks straight from the system, which clears them without
    // touching them; a block that is cleared here is touched whole.
    if (!installed || installed->Alloc == kHeapManager.Alloc)
        return std::calloc(size, 1);
    void* block = CA_AllocMemory(size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

}  // namespace tessel

void* CA_AllocMemoryDebug(unsigned int size, const char* file, int line) {
    return Noted(Manager().AllocDebug(installed, size, file, line), size);
}

void* CA_ReallocMemory(void* block, unsigned int size) {
    return Noted(Manager().Realloc(installed, block, size), size);
}

void* CA_ReallocMemoryDebug(void* block, unsigned int size, const char* file, int line) {
    return Noted(Manager().ReallocDebug(installed, block, size, file, line), size);
}

void CA_FreeMemory(void* block) {
    Manager().Free(installed, block);
}

void CA_FreeMemoryDebug(void* block) {
    Manager().FreeDebug(installed, block);
}

void CA_CreateDefaultMemoryMgr() {
    installed = static_cast<CA_MemoryMgr*>(std::malloc(sizeof(CA_MemoryMgr)));
    if (installed)
        *installed = kHeapManager;
}

void CA_SetMemoryMgr(CA_MemoryMgr* manager) {
    if (manager == installed)
        return;
    std::free(installed);
    installed = manager;
}

CA_MemoryMgr* CA_GetMemoryMgr() {
    return installed;
}

void CA_DestroyMemoryMgr() {
    CA_SetMemoryMgr(nullptr);
}

void* CCA_Object::operator new(std::size_t size) noexcept {
    const auto bytes = tessel::CheckedCast<unsigned int>(size);
    return bytes ? CA_AllocMemory(*bytes) : nullptr;
}

void* CCA_Object::operator new[](std::size_t size) noexcept {
    return operator new(size);
}

void* CCA_Object::operator new(std::size_t size, const char* file, int line) noexcept {
    const auto bytes = tessel::CheckedCast<unsigned int>(size);
    return bytes ? CA_AllocMemoryDebug(*bytes, file, line) : nullptr;
}

void* CCA_Object::operator new[](std::size_t size, const char* file, int line) noexcept {
    return operator new(size, file, line);
}

void CCA_Object::operator delete(void* block) noexcept {
    CA_FreeMemory(block);
}

void CCA_Object::operator delete[](void* block) noexcept {
    CA_FreeMemory(block);
}

void CCA_Object::operator delete(void* block, const char*, int) noexcept {
    CA_FreeMemory(block);
}

void CCA_Object::operator delete[](void* block, const char*, int) noexcept {
    CA_FreeMemory(block);
}
