/*
 * Decides by counting which calls fail, and repeats a run with the failure moved one call further
 * each time.
 */
#include "support/fault.h"

#include <gtest/gtest.h>

namespace tessel::test {

void Fault::Arm(std::size_t after, std::size_t count) {
    // Relative to the calls made so far, so a fault can be armed again midway.
    m_firstFailure = m_calls + after;
    m_failuresLeft = count;
    m_struck = false;
}

bool Fault::Strikes() {
    // The call is counted even when nothing is armed.
    if (m_calls++ < m_firstFailure || m_failuresLeft == 0)
        return false;
    --m_failuresLeft;
    return m_struck = true;
}

void SweepFailures(const std::function<RunOutcome(FailurePlan)>& run) {
    for (const bool lasting : {false, true}) {
        // Stops at the first failed check.
        for (std::size_t after = 0; !testing::Test::HasFailure(); ++after) {
            SCOPED_TRACE(testing::Message()
                         << (lasting ? "failing from call " : "failing at call ") << after);
            const RunOutcome outcome = run({after, lasting});
            if (!outcome.metFailure) {
                EXPECT_TRUE(outcome.succeeded) << "it failed with nothing in its way";
                break;
            }
        }
    }
}

}  // namespace tessel::test
