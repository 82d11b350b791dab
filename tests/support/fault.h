#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tessel::test {

// Counts the calls of something, and decides which of them fail.
class Fault {
public:
    // Fails one call: the next one for 0, the one after it for 1.
    void FailOnce(std::size_t after = 0) { Arm(after, 1); }
    // Fails that call and every later one.
    void FailFrom(std::size_t after = 0) { Arm(after, SIZE_MAX); }
    void Stop() { m_failuresLeft = 0; }

    // Counts a call and tells whether it is to fail.
    bool Strikes();
    bool HasStruck() const { return m_struck; }
    std::size_t Calls() const { return m_calls; }

private:
    void Arm(std::size_t after, std::size_t count);

    std::size_t m_calls = 0;
    std::size_t m_firstFailure = 0;
    std::size_t m_failuresLeft = 0;
    bool m_struck = false;
};

// The failure that one run of a sweep is to meet.
struct FailurePlan {
    std::size_t after;
    bool lasting;

    void ApplyTo(auto& target) const { lasting ? target.FailFrom(after) : target.FailOnce(after); }
};

struct RunOutcome {
    bool succeeded;
    bool metFailure;
};

// Tries every plan in turn until a run meets no failure; that run must succeed.
void SweepFailures(const std::function<RunOutcome(FailurePlan)>& run);

}  // namespace tessel::test
