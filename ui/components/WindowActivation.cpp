#include "WindowActivation.h"

#include <QVariant>
#include <QWindow>

namespace WindowActivation {

void show(QWindow *window, Activation activation)
{
    if (!window)
        return;
    const bool take = activation == Activation::TakeFocus;
    // Read by Qt's X11 platform when the window is mapped (Qt::WA_ShowWithoutActivating for
    // widgets): the window's user time becomes 0.
    window->setProperty("_q_showWithoutActivating", QVariant(!take));
    window->show();
    window->raise();
    if (take)
        window->requestActivate();
}

} // namespace WindowActivation
