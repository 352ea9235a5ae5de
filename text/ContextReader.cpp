#include "ContextReader.h"

#include "SystemContextProvider.h"


namespace {

constexpr qsizetype fieldTextLimit = 2000; // existingText, textBeforeCursor (their ends)
constexpr qsizetype clipboardLimit = 2000; // clipboardText (its beginning)
constexpr qsizetype titleLimit = 300;      // windowTitle (its beginning)

// The first `count` code points of `text`, in UTF-16 units.
qsizetype unitsOfCodePoints(const QString &text, qsizetype count)
{
    qsizetype i = 0;
    for (qsizetype n = 0; n < count && i < text.size(); ++n) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return i;
}

} // namespace

namespace ContextReader {

Context read(Provider &provider)
{
    Context context;
    const std::optional<Provider::App> app = provider.frontmostApp();
    if (app) {
        context.appName = app->name;
        context.appBundleId = app->id;
    }

    Provider::Element element;
    const Provider::Access access = provider.focusedElement(app ? app->pid : 0, &element);
    if (access == Provider::Access::Found) {
        if (element.password) {
            // Typing goes there, but nothing of it is read.
            context.hasTextField = true;
        } else {
            if (element.editable) {
                context.hasTextField = true;
                context.existingText = lastCharacters(element.text, fieldTextLimit);
                if (element.cursor >= 0) {
                    context.cursorKnown = true;
                    const QString before = element.text.left(unitsOfCodePoints(element.text, element.cursor));
                    context.textBeforeCursor = lastCharacters(before, fieldTextLimit);
                }
            } else {
                context.hasTextField = element.textRole;
                context.documentWithoutField = !element.textRole && element.document;
            }
            context.selectedText = element.selectedText;
        }
    }

    // A hung or untrusted accessibility side leaves the title empty too, as when accessibility
    // is off: the snapshot then holds the application and the clipboard only.
    context.untrusted = access == Provider::Access::GaveUp;
    if (app && access != Provider::Access::Untrusted && access != Provider::Access::GaveUp)
        context.windowTitle = firstCharacters(provider.windowTitle(), titleLimit);

    context.clipboardText = firstCharacters(provider.clipboardText(), clipboardLimit);
    return context;
}

Context read()
{
    SystemContextProvider provider;
    return read(provider);
}

Context readWithoutClipboard()
{
    SystemContextProvider provider(SystemContextProvider::Clipboard::Skip);
    return read(provider);
}

QString clipboardText()
{
    return firstCharacters(SystemContextProvider().clipboardText(), clipboardLimit);
}

} // namespace ContextReader
