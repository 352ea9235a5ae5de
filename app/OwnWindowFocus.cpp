#include "OwnWindowFocus.h"

#include "ActiveWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace OwnWindowFocus {

namespace {

std::function<bool()> &dictationProbe()
{
    static std::function<bool()> probe;
    return probe;
}

} // namespace

bool mayTake()
{
    const auto &dictating = dictationProbe();
    if (dictating && dictating())
        return false; // the text goes where the user speaks into
    if (QGuiApplication::focusWindow())
        return true; // one of ours has the keyboard
    // Another application's window that has the keyboard is where the user works; with none
    // (the desktop has it) nothing is taken from anyone.
    const std::optional<ActiveWindow::Info> active = ActiveWindow::current();
    return !active || active->pid == QCoreApplication::applicationPid();
}

Activation forWindowOpeningByItself()
{
    return mayTake() ? Activation::TakeFocus : Activation::LeaveFocus;
}

void setDictationProbe(std::function<bool()> dictating)
{
    dictationProbe() = std::move(dictating);
}

} // namespace OwnWindowFocus
