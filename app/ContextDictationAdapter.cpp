#include "ContextDictationAdapter.h"

#include "TextInsertion.h"

ContextReader::Context ContextDictationAdapter::read()
{
    ContextReader::Context context = ContextReader::read();
    if (!context.cursorKnown && context.existingText.isEmpty())
        context.existingText = lastInsertionIntoFocusedWindow();
    return context;
}
