/*
 * Keeps one process-wide policy in an atomic, so threads can set and read it without a lock.
 */
#include "ActivationPolicy.h"

#include <atomic>

namespace {
std::atomic<ActivationPolicy::Policy> currentPolicy{ActivationPolicy::Policy::Accessory};
}

void ActivationPolicy::set(Policy policy)
{
    currentPolicy = policy;
}

ActivationPolicy::Policy ActivationPolicy::current()
{
    return currentPolicy;
}
