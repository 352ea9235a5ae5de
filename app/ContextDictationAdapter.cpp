/*
 * Takes the context without the clipboard first, then adds the clipboard text and, for an
 * unreadable empty field, the last insertion.
 */
#include "ContextDictationAdapter.h"

#include "TextInsertion.h"

ContextReader::Context ContextDictationAdapter::read()
{
    return ContextReader::readWithoutClipboard();
}

void ContextDictationAdapter::complete(ContextReader::Context &context)
{
    context.clipboardText = ContextReader::clipboardText();
    if (!context.cursorKnown && context.existingText.isEmpty())
        context.existingText = lastInsertionIntoFocusedWindow();
}
