/// @file
/// Re-entrant locks.
#pragma once

#include <mutex>

#include <tessel/base.h>

/// A lock that its holder may take again, and must then release as often.
using CA_CriticalSection = std::recursive_mutex;

/// A re-entrant lock to embed or derive from.
class TESSEL_API CCA_MutexObject {
public:
    /// Waits until the calling thread holds the lock.
    void Lock() { m_section.lock(); }
    /// Undoes one Lock() of the calling thread.
    void Unlock() { m_section.unlock(); }

private:
    friend class CCA_MutexLock;

    CA_CriticalSection m_section;
};

/// Holds a lock until the end of the scope.
class TESSEL_API CCA_MutexLock {
public:
    /// Takes `mutex`, which must not be null.
    explicit CCA_MutexLock(CCA_MutexObject* mutex) : m_guard(mutex->m_section) {}
    /// Takes `section`, which must not be null.
    explicit CCA_MutexLock(CA_CriticalSection* section) : m_guard(*section) {}

private:
    std::lock_guard<CA_CriticalSection> m_guard;
};
