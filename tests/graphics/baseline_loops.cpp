// With TESSEL_TEST_BASELINE set, the tests run the loops that are built for every processor, which
// a processor with wide vectors never reaches otherwise.
#include <cstdlib>

#include "graphics/vectorise.h"

namespace {

const bool g_baselineChosen = [] {
    if (std::getenv("TESSEL_TEST_BASELINE") == nullptr)
        return false;
    tessel::g_wideVectorsAllowed = false;
    return true;
}();

}  // namespace
