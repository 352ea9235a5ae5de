#include "HomeWindowController.h"

#include "UiEngine.h"

#include <QCoreApplication>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

HomeWindowController::HomeWindowController(QObject *parent) : QObject(parent), model_(new HomeViewModel(this))
{
    // The application delegate (and so this controller) may outlive the application object; a
    // Qt Quick window must not: it goes while the application still runs.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { delete window_.data(); });
}

HomeWindowController::~HomeWindowController()
{
    delete window_.data();
}

void HomeWindowController::show(std::optional<HomeViewModel::Tab> tab)
{
    if (!window_)
        window_ = UiEngine::shared().createWindow(UiEngine::qmlUrl(u"home/HomeWindow.qml"_s), model_,
                                                  {.sticky = false, .alpha = false});
    if (tab)
        model_->select(*tab);
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void HomeWindowController::close()
{
    if (window_)
        window_->close();
}
