// The one place that calls setjmp, for the C libraries that report errors with longjmp.
#pragma once

#include <csetjmp>

namespace tessel {

// Out of line, so that none of the calls' variables lives in the frame that setjmp returns to.
[[gnu::noinline]] void CallInOwnFrame(auto& calls) {
    calls();
}

// Runs `calls`; false when they jump to `recoveryPoint`.
//
// A jump runs no destructor. So declare every owner before the guard, and let neither `calls` nor a
// callback of the library hold an object with a destructor across a call that may jump.
[[nodiscard]] bool RunGuarded(std::jmp_buf& recoveryPoint, auto&& calls) {
    if (setjmp(recoveryPoint) != 0)
        return false;
    CallInOwnFrame(calls);
    return true;
}

}  // namespace tessel
