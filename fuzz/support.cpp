#include "support.h"

#include <cstdio>
#include <cstdlib>

#include <tessel/context.h>

namespace tessel::fuzz {

ReaderPtr ReaderOf(Input input) {
    return ReaderOver(Buffer<std::uint8_t>::CopyOf(input));
}

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

}  // namespace tessel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!CCA_Context::Get())
        CCA_Context::Create();
    tessel::fuzz::Run({data, size});
    return 0;
}

// The context is still alive when leaks are looked for, and fontconfig links some of its live
// blocks by offsets, which the sanitizer cannot follow. The tests check it for real leaks.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
