#pragma once

#include "DictationPorts.h"

// The dictation's view of the focused-application context: the desktop's snapshot. Where the
// field's text cannot be read (a terminal, an application without accessibility), this
// program's own last insertion into the same window, when nothing was typed there since,
// stands in as the field's text, so that the next dictation gets its leading space.
class ContextDictationAdapter final : public DictationContextSource
{
public:
    ContextReader::Context read() override;
    void complete(ContextReader::Context &context) override;
};
