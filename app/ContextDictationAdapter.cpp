#include "ContextDictationAdapter.h"

ContextReader::Context ContextDictationAdapter::read()
{
    return ContextReader::read();
}
