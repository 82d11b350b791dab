#include <cstdlib>
#include <cstring>

#include <tessel/memory.h>

#include "foundation/buffer.h"
#include "foundation/checked.h"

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

const CA_MemoryMgr& Manager() {
    return installed ? *installed : kHeapManager;
}

}  // namespace

void* CA_AllocMemory(unsigned int size) {
    return Manager().Alloc(installed, size);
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
    return Manager().AllocDebug(installed, size, file, line);
}

void* CA_ReallocMemory(void* block, unsigned int size) {
    return Manager().Realloc(installed, block, size);
}

void* CA_ReallocMemoryDebug(void* block, unsigned int size, const char* file, int line) {
    return Manager().ReallocDebug(installed, block, size, file, line);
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
