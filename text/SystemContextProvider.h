#pragma once

#include "ContextReader.h"

// The desktop's side of the context snapshot: the active X11 window and its desktop entry for
// the application and the title, AT-SPI for the focused element, QClipboard for the clipboard.
// Any thread when the clipboard is skipped (the active window and AT-SPI are read over
// connections of their own); the clipboard is read on the main thread only. Every query of
// another process is bounded: AT-SPI queries give up after AtspiFocus::callTimeoutMs.
class SystemContextProvider final : public ContextReader::Provider
{
public:
    enum class Clipboard { Read, Skip };
    explicit SystemContextProvider(Clipboard clipboard = Clipboard::Read) : clipboard_(clipboard) {}

    std::optional<App> frontmostApp() override;
    Access focusedElement(qint64 pid, Element *element) override;
    QString windowTitle() override;
    // Empty without a QGuiApplication, when the clipboard holds no text, and when a password
    // manager marked it secret (the "x-kde-passwordManagerHint" format set to "secret").
    QString clipboardText() override;

private:
    Clipboard clipboard_;
    QString title_;
};
