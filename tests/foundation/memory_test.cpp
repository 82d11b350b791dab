#include <cstdlib>
#include <string>

#include <tessel/memory.h>

#include "support/library_test.h"

namespace tessel::test {
namespace {

// Writes down which of its functions are called.
struct TracingManager : CA_MemoryMgr {
    static void* Note(CA_MemoryMgr* self, const std::string& call, void* result) {
        *static_cast<TracingManager*>(self)->trace += call + " ";
        return result;
    }

    static std::string Place(const char* file, int line) {
        return std::string("@") + file + std::to_string(line);
    }

    static CA_MemoryMgr* New(std::string& trace) {
        using Self = CA_MemoryMgr*;
        auto* manager = static_cast<TracingManager*>(std::calloc(1, sizeof(TracingManager)));
        manager->trace = &trace;
        manager->Alloc = [](Self self, unsigned int bytes) {
            return Note(self, "Alloc", std::malloc(bytes));
        };
        manager->Realloc = [](Self self, void* block, unsigned int bytes) {
            return Note(self, "Realloc", std::realloc(block, bytes));
        };
        manager->Free = [](Self self, void* block) { std::free(Note(self, "Free", block)); };
        manager->AllocDebug = [](Self self, unsigned int bytes, const char* file, int line) {
            return Note(self, "Alloc" + Place(file, line), std::malloc(bytes));
        };
        manager->ReallocDebug = [](Self self, void* block, unsigned int bytes, const char* file,
                                   int line) {
            return Note(self, "Realloc" + Place(file, line), std::realloc(block, bytes));
        };
        manager->FreeDebug = [](Self self, void* block) { std::free(Note(self, "Free@", block)); };
        return manager;
    }

    std::string* trace;
};

void UseEveryEntryPoint() {
    CA_FreeMemory(CA_ReallocMemory(CA_AllocMemory(1), 2));
    CA_FreeMemoryDebug(CA_ReallocMemoryDebug(CA_AllocMemoryDebug(1, "a", 1), 2, "b", 2));
    delete new CCA_Object;
    delete[] new CCA_Object[2];
    CCA_Object::operator delete(CCA_Object::operator new(1, "c", 3), "c", 3);
    CCA_Object::operator delete[](CCA_Object::operator new[](1, "d", 4), "d", 4);
}

TEST(MemoryManager, EachEntryPointReachesItsFunctionInTheRecord) {
    std::string trace;
    CA_CreateDefaultMemoryMgr();
    CA_MemoryMgr* manager = TracingManager::New(trace);
    CA_SetMemoryMgr(manager);
    CA_SetMemoryMgr(manager);
    EXPECT_EQ(CA_GetMemoryMgr(), manager);

    UseEveryEntryPoint();
    EXPECT_EQ(trace,
              "Alloc Realloc Free Alloc@a1 Realloc@b2 Free@ "
              "Alloc Free Alloc Free Alloc@c3 Free Alloc@d4 Free ");

    CA_DestroyMemoryMgr();
    CA_DestroyMemoryMgr();
    EXPECT_EQ(CA_GetMemoryMgr(), nullptr);
    UseEveryEntryPoint();
}

using Object = LibraryTest;

TEST_F(Object, NewYieldsNullAndRunsNoConstructorWhenMemoryRunsOut) {
    struct Counted : CCA_Object {
        explicit Counted(int& count) { ++count; }
    };
    int constructed = 0;
    memory.FailOnce();
    EXPECT_EQ(std::unique_ptr<Counted>(new Counted(constructed)), nullptr);
    EXPECT_EQ(constructed, 0);
    EXPECT_EQ(CCA_Object::operator new[](0x1'0000'0001), nullptr);
}

}  // namespace
}  // namespace tessel::test
