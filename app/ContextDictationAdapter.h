#pragma once

#include "DictationPorts.h"

// The dictation's view of the focused-application context: the desktop's snapshot.
class ContextDictationAdapter final : public DictationContextSource
{
public:
    ContextReader::Context read() override;
};
