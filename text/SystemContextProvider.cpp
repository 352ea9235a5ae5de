/*
 * Answers the questions of a context snapshot from the live desktop: the active window, the
 * focused element and the clipboard. Call frontmostApp before windowTitle, which returns the title
 * stored by that call and asks the desktop nothing. The stored title has no lock, so calls on one
 * instance must not overlap.
 */
#include "SystemContextProvider.h"

#include "ActiveWindow.h"
#include "AppLog.h"
#include "AtspiFocus.h"
#include "DesktopEntries.h"
#include "Tasks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::optional<ContextReader::Provider::App> SystemContextProvider::frontmostApp()
{
    const std::optional<ActiveWindow::Info> window = ActiveWindow::current();
    if (!window)
        return std::nullopt;
    // Kept from the same reading as the App returned below, so that title and application describe
    // one window.
    title_ = window->title;
    const DesktopEntries::Identity identity =
        DesktopEntries::shared().identify({.pid = window->pid, .wmInstance = window->wmInstance, .wmClass = window->wmClass});
    return App{identity.name, identity.id, window->pid};
}

ContextReader::Provider::Access SystemContextProvider::focusedElement(qint64 pid, Element *element)
{
    AtspiFocus &focus = AtspiFocus::shared();
    // Captures nothing, so it can be queued and run after this call has returned.
    const auto enable = [] {
        if (AtspiFocus::shared().ensureEnabled() == AtspiFocus::BusState::TurnedOn)
            appLog(QStringLiteral("[Murmo] Accessibility was off: turned on the AT-SPI bus (org.a11y.Status.IsEnabled)"));
    };
    // The focus tracker lives on the main thread; a read on a task asks it to start there and
    // goes on without it (the walk finds the focus).
    if (Tasks::isMainThread())
        enable();
    else if (!focus.isEnabled())
        Tasks::onMain(enable, true);
    const AtspiFocus::Result result = focus.focused(pid);
    switch (result.status) {
    case AtspiFocus::Status::Unavailable:
        return Access::Untrusted;
    case AtspiFocus::Status::GaveUp:
        return Access::GaveUp;
    case AtspiFocus::Status::NoElement:
        return Access::NoElement;
    case AtspiFocus::Status::Found:
        break;
    }
    // Only a Found result gets here; on the other outcomes *element keeps what the caller put in
    // it.
    element->password = result.element.password;
    element->editable = result.element.editable;
    element->textRole = result.element.textRole;
    element->document = result.element.document;
    element->text = result.element.text;
    element->cursor = result.element.cursor;
    element->selectedText = result.element.selectedText;
    return Access::Found;
}

QString SystemContextProvider::windowTitle()
{
    return title_;
}

QString SystemContextProvider::clipboardText()
{
    // The cast gives null both without an application and for a plain QCoreApplication, so
    // QGuiApplication::clipboard() is not reached in either case.
    if (clipboard_ == Clipboard::Skip || !qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        || !Tasks::isMainThread())
        return {};
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return {};
    const QString hint = QStringLiteral("x-kde-passwordManagerHint");
    // Only the exact value "secret" holds the text back; the hint with another value lets it
    // through.
    if (data->hasFormat(hint) && data->data(hint) == "secret")
        return {};
    return data->text();
}
