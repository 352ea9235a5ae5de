#pragma once

#include "ContextReader.h"

// The desktop's side of the context snapshot: the active X11 window and its desktop entry for
// the application and the title, AT-SPI for the focused element, QClipboard for the clipboard.
// Main thread only (X11 connection, libatspi and QClipboard all live there). Every query of
// another process is bounded: AT-SPI queries give up after AtspiFocus::callTimeoutMs.
class SystemContextProvider final : public ContextReader::Provider
{
public:
    std::optional<App> frontmostApp() override;
    Access focusedElement(qint64 pid, Element *element) override;
    QString windowTitle() override;
    // Empty without a QGuiApplication, when the clipboard holds no text, and when a password
    // manager marked it secret (the "x-kde-passwordManagerHint" format set to "secret").
    QString clipboardText() override;

private:
    QString title_;
};
