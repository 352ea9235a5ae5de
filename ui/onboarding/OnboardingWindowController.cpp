#include "OnboardingWindowController.h"

#include "ActivationPolicy.h"
#include "RoundedWindowShape.h"
#include "UiEngine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>

#include <memory>

using namespace Qt::StringLiterals;

OnboardingWindowController::OnboardingWindowController(QObject *parent) : OnboardingWindowController(Params(), parent)
{
}

OnboardingWindowController::OnboardingWindowController(Params params, QObject *parent)
    : QObject(parent), params_(std::move(params))
{
    if (!params_.primaryScreen)
        params_.primaryScreen = []() -> std::optional<QRect> {
            // Not under a panel: the part of the screen that windows may take.
            if (QScreen *screen = QGuiApplication::primaryScreen())
                return screen->availableGeometry();
            return std::nullopt;
        };
    if (!params_.quit)
        params_.quit = [] { QCoreApplication::quit(); };
    // The application delegate (and so this controller) may outlive the application object; a
    // Qt Quick window must not: it goes while the application still runs.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { delete window_.data(); });
}

OnboardingWindowController::~OnboardingWindowController()
{
    delete window_.data();
}

QRect OnboardingWindowController::windowGeometry(const QRect &screen)
{
    const int height = std::min(windowHeight, screen.height());
    return {screen.x() + (screen.width() - windowWidth) / 2, screen.y() + (screen.height() - height) / 2,
            windowWidth, height};
}

void OnboardingWindowController::show(int initialStep, bool voiceProfileOnly, bool skipLogin, LoginCallback onLogin,
                                      std::function<void()> onFinish)
{
    if (window_ && window_->isVisible()) {
        raise();
        return;
    }
    const std::optional<QRect> screen = params_.primaryScreen();
    if (!screen)
        return;

    // The finish wrapper of this window: once, whatever arrives while a step leaves.
    auto finished = std::make_shared<bool>(false);
    QPointer<OnboardingWindowController> self(this);
    auto window = std::make_shared<QPointer<QQuickWindow>>();
    auto wrapper = [self, window, finished, onFinish = std::move(onFinish)] {
        if (*finished)
            return;
        *finished = true;
        if (self)
            self->finish(*window, onFinish);
        else {
            if (*window)
                (*window)->hide();
            ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
            if (onFinish)
                onFinish();
        }
    };

    const bool rounded = RoundedWindowShape::compositorRunning();
    auto *model = new OnboardingViewModel({.state = {.voiceProfileOnly = voiceProfileOnly,
                                                     .skipLogin = skipLogin,
                                                     .onFinish = wrapper,
                                                     .onLogin = std::move(onLogin)},
                                           .services = params_.services,
                                           .roundedCorners = rounded});
    // The first step is set before the view exists: the view builds that step, and only it.
    model->start(initialStep);
    QQuickWindow *made = UiEngine::shared().createWindow(
        UiEngine::qmlUrl(u"onboarding/OnboardingWindow.qml"_s), model,
        {.geometry = windowGeometry(*screen), .sticky = false, .alpha = rounded});
    if (!made) {
        delete model;
        return;
    }
    model->setParent(made);
    *window = made;
    // Asynchronous Loaders and the views' buffered delegates are built in slices between this
    // window's frames (the language grid's cards, see LanguageStep.qml); without an incubation
    // controller the engine builds them at once. The engine has one: taken here from the window
    // before (which may still await its deletion), dropped when this window goes.
    if (QQmlEngine *engine = UiEngine::shared().engine())
        engine->setIncubationController(made->incubationController());
    made->setFlags(Qt::Window | Qt::FramelessWindowHint);
    made->setGeometry(windowGeometry(*screen));

    // The window manager's close: see eventFilter.
    made->installEventFilter(this);

    delete window_.data(); // a window that was hidden some other way
    window_ = made;
    model_ = model;
    voiceProfileOnly_ = voiceProfileOnly;
    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    made->show();
    raise();
}

bool OnboardingWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The voice-profile run's Cancel, or the end of the program during any other run (nothing
    // has been marked done).
    if (event->type() == QEvent::Close && watched == window_.data() && model_) {
        if (voiceProfileOnly_)
            model_->state()->finish();
        else
            params_.quit();
    }
    return QObject::eventFilter(watched, event);
}

void OnboardingWindowController::raise()
{
    if (!window_)
        return;
    window_->raise();
    window_->requestActivate();
}

void OnboardingWindowController::finish(QQuickWindow *window, const std::function<void()> &onFinish)
{
    if (window) {
        window->hide();
        // The caller may be a handler inside the window: it goes once control is back in the
        // event loop.
        window->deleteLater();
    }
    if (window_ == window) {
        window_ = nullptr;
        model_ = nullptr;
    }
    ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
    if (onFinish)
        onFinish();
}
