/*
 * Shows a first-run welcome window and a tabbed home window, each built on its first show() and
 * reused afterwards. The welcome button leads to finish(), which sets the markers, hides the
 * window and then runs the caller's callback. The widgets have no parent, so each class deletes
 * its own in the destructor.
 */
#include "FirstRunWindows.h"

#include "GuestMode.h"
#include "OnboardingMarkers.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A window that reports its closing with the close button.
class ReportingWindow final : public QWidget
{
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        if (auto report = std::exchange(onClose, nullptr))
            report();
    }
};

} // namespace

FirstRunOnboardingWindow::FirstRunOnboardingWindow() = default;

FirstRunOnboardingWindow::~FirstRunOnboardingWindow()
{
    delete window_;
}

void FirstRunOnboardingWindow::show(int, bool, bool skipLogin, LoginCallback, std::function<void()> onFinish)
{
    skipLogin_ = skipLogin;
    onFinish_ = std::move(onFinish);
    if (!window_) {
        auto *window = new QWidget;
        window->setWindowTitle(u"Orvella"_s);
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(new QLabel(u"Welcome to Orvella. Hold a key, speak, let go: your words "
                                     "appear wherever you’re typing."_s));
        auto *start = new QPushButton(u"Get started"_s);
        start->setDefault(true);
        layout->addWidget(start);
        // The window is the connection's context, so deleting it in the destructor also ends the
        // use of the captured this.
        QObject::connect(start, &QPushButton::clicked, window, [this] { finish(); });
        window_ = window;
    }
    window_->show();
    raise();
}

void FirstRunOnboardingWindow::raise()
{
    if (!window_)
        return;
    window_->raise();
    window_->activateWindow();
}

void FirstRunOnboardingWindow::finish()
{
    if (!skipLogin_)
        markGuestMode();
    writeOnboardedFlag();
    if (window_)
        window_->hide();
    // Emptied before the call: a second finish() runs nothing, and a callback that calls show()
    // again keeps the new one it stores.
    if (auto done = std::exchange(onFinish_, nullptr))
        done();
}

FirstRunHomeWindow::~FirstRunHomeWindow()
{
    delete tabs_;
}

void FirstRunHomeWindow::show(Tab tab)
{
    if (!tabs_) {
        tabs_ = new QTabWidget;
        tabs_->setWindowTitle(u"Orvella"_s);
        for (const QString &name : {u"Dashboard"_s, u"History"_s, u"Meeting"_s, u"Dictionary"_s, u"Settings"_s})
            tabs_->addTab(new QWidget, name);
        tabs_->resize(720, 480);
    }
    // The enum must follow the order of the names above: Dashboard gives index 0, the value after
    // it 1, History. Tab::None leaves the selected tab alone.
    if (tab != Tab::None)
        tabs_->setCurrentIndex(int(tab) - int(Tab::Dashboard));
    tabs_->show();
    tabs_->raise();
    tabs_->activateWindow();
}

void FirstRunHomeWindow::close()
{
    // Closing only hides the widget, so the next show() brings back the same tab.
    if (tabs_)
        tabs_->close();
}

QWidget *FirstRunHomeWindow::window() const
{
    return tabs_;
}

int FirstRunHomeWindow::currentTab() const
{
    // -1 means that show() has not built the tabs yet.
    return tabs_ ? tabs_->currentIndex() : -1;
}
