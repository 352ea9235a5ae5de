#pragma once

#include "CallTracker.h"

// Gathers the evidence of one call-detector poll. gather() runs on a worker thread, never
// twice at once, and may block for a bounded time (the window titles of a hung browser).
// SystemCallEvidence is the real one; tests hand in scripted evidence.
class CallEvidenceSource
{
public:
    virtual ~CallEvidenceSource() = default;
    virtual CallEvidence gather() = 0;
};
