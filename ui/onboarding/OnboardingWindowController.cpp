#include "OnboardingWindowController.h"

#include "UiEngine.h"

#include <QCoreApplication>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

OnboardingWindowController::OnboardingWindowController(QObject *parent) : QObject(parent)
{
    // The application delegate (and so this controller) may outlive the application object; a
    // Qt Quick window must not: it goes while the application still runs.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { delete window_.data(); });
}

OnboardingWindowController::~OnboardingWindowController()
{
    delete window_.data();
}

void OnboardingWindowController::show(bool skipLogin, std::function<void()> onFinish)
{
    // Finishing hides the window first, then reports.
    QPointer<OnboardingWindowController> self(this);
    auto finished = [self, onFinish = std::move(onFinish)] {
        if (self && self->window_)
            self->window_->hide();
        if (onFinish)
            onFinish();
    };
    if (window_ && model_) {
        model_->restart(skipLogin, std::move(finished));
        window_->show();
        raise();
        return;
    }
    auto *model = new OnboardingViewModel(skipLogin, std::move(finished));
    QQuickWindow *window = UiEngine::shared().createWindow(UiEngine::qmlUrl(u"onboarding/OnboardingWindow.qml"_s),
                                                           model, {.sticky = false, .alpha = false});
    if (!window) {
        delete model;
        return;
    }
    model->setParent(window);
    window_ = window;
    model_ = model;
    window->show();
    raise();
}

void OnboardingWindowController::raise()
{
    if (!window_)
        return;
    window_->raise();
    window_->requestActivate();
}
