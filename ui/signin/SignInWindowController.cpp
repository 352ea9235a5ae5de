/*
 * Builds the sign-in window around a fresh SignInViewModel and takes it down when that model
 * reports an end. The model is a child of the view, so deleting the view deletes both. Closing the
 * window goes through the model's dismiss(), and its finish callback leads to finish(), which
 * hides the view, forgets it and reports the outcome. The activation policy is Regular while the
 * window is up and returns to Accessory if no other titled window is visible.
 */
#include "SignInWindowController.h"

#include "ActivationPolicy.h"
#include "UiEngine.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

// The view's close button must end the sign-in like "Not now", so the window tells the model
// before it goes.
class SignInQuickView final : public QQuickView
{
public:
    SignInQuickView() : QQuickView(UiEngine::shared().engine(), nullptr) {}
    std::function<void()> onClose;

protected:
    bool event(QEvent *event) override
    {
        // Runs before the base class handles the close, while the view and its model still exist.
        if (event->type() == QEvent::Close && onClose)
            onClose();
        return QQuickView::event(event);
    }
};

} // namespace

SignInWindowController::SignInWindowController(SignInProviders providers, QObject *parent)
    : QObject(parent), providers_(std::move(providers))
{
}

SignInWindowController::~SignInWindowController()
{
    delete window_.data();
}

QQuickView *SignInWindowController::window() const
{
    return window_;
}

SignInViewModel *SignInWindowController::model() const
{
    return model_;
}

void SignInWindowController::show(SignInViewModel::LoginCallback onLogin, SignInViewModel::FinishCallback onFinish)
{
    if (window_ && window_->isVisible()) {
        window_->raise();
        window_->requestActivate();
        return;
    }
    // A window that exists but isn't visible is replaced, not reused, so the new callbacks get a
    // model of their own. With no window this deletes null, which does nothing.
    delete window_.data();

    auto *view = new SignInQuickView;
    view->setTitle(u"Sign in"_s);
    view->setColor(QColor::fromRgbF(0.969f, 0.965f, 0.953f));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setMinimumSize(QSize(380, 400));
    view->setMaximumSize(QSize(380, 400));
    view->resize(380, 400);
    // Centred where windows may go (not under a panel), placed before the native window is made.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The area's own offset is added: for an area at (0, 25) of 1440 x 875, x is 530 and y is
        // 25 + 237 = 262.
        view->setPosition(area.x() + (area.width() - 380) / 2, area.y() + (area.height() - 400) / 2);
    }

    // Shared by both branches of the callback below, so the outcome is reported once whether or
    // not the controller still exists.
    const auto finished = std::make_shared<bool>(false);
    QPointer<SignInWindowController> self(this);
    auto *model = new SignInViewModel(
        providers_, std::move(onLogin),
        [self, finished, onFinish](bool success) {
            if (self)
                self->finish(success, finished, onFinish);
            else if (!*finished) {
                *finished = true;
                onFinish(success);
            }
        },
        view);
    QPointer<SignInViewModel> guardedModel(model);
    view->onClose = [guardedModel] {
        if (guardedModel)
            guardedModel->dismiss();
    };

    UiEngine::shared().loadView(view, UiEngine::qmlUrl(u"signin/SignInView.qml"_s), model);
    window_ = view;
    model_ = model;

    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    view->show();
    view->raise();
    view->requestActivate();
}

void SignInWindowController::finish(bool success, const std::shared_ptr<bool> &finished,
                                    const SignInViewModel::FinishCallback &onFinish)
{
    if (*finished)
        return;
    *finished = true;
    QQuickView *view = window_;
    if (view) {
        view->hide();
        // Deferred because this can run inside the view's own close event and the model's
        // dismiss(), and both objects must outlive those calls.
        view->deleteLater();
    }
    window_ = nullptr;
    model_ = nullptr;
    if (!hasOtherVisibleTitledWindow(view))
        ActivationPolicy::set(ActivationPolicy::Policy::Accessory);
    // Comes last, when window_ is already null, so a callback that calls show() again gets a new
    // window.
    onFinish(success);
}

bool SignInWindowController::hasOtherVisibleTitledWindow(const QWindow *excluding)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window == excluding || !window->isVisible())
            continue;
        // The type is compared exactly, so popups, tool windows and splash screens don't count,
        // nor do frameless windows.
        const Qt::WindowType type = window->type();
        if ((type == Qt::Window || type == Qt::Dialog) && !(window->flags() & Qt::FramelessWindowHint))
            return true;
    }
    return false;
}
