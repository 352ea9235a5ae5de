/*
 * Plays a looping demonstration and leaves for step 2 once, by button or hotkey. A 20 ms ticker
 * passes the clock's elapsed time to showFrameAt, which stores the frame; the getters derive app,
 * icon and typed text from that frame and the entry its cycle selects. The clock is never stopped,
 * only the ticker, so a frame depends on elapsed time and not on how many ticks arrived.
 */
#include "WelcomeStepViewModel.h"

#include "Config.h"
#include "Graphemes.h"
#include "HotkeyInfo.h"
#include "OnboardingServices.h"
#include "OnboardingState.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// hotkeyLabel_ and subtitle_ are computed from hotkey_, so hotkey_ must stay declared before them
// in the class.
WelcomeStepViewModel::WelcomeStepViewModel(OnboardingState *state, const OnboardingServices &services, QObject *parent)
    : QObject(parent),
      state_(state),
      hotkey_(services.config ? services.config().hotkey() : QString()),
      hotkeyLabel_(HotkeyInfo(hotkey_).label),
      subtitle_(subtitleFor(hotkey_))
{
    // An entry without an icon still appends an empty string: appIcon finds icons by entry index,
    // and a skipped one would shift all that follow. Percent-encoding keeps a name with a slash in
    // one piece ("a/b" becomes "a%2Fb").
    for (const WelcomeDemo::Entry &entry : WelcomeDemo::entries()) {
        const QString icon = WelcomeDemo::desktopIcon(entry.desktopId);
        icons_.append(icon.isEmpty() ? QString()
                                     : u"image://callicon/"_s + QString::fromLatin1(QUrl::toPercentEncoding(icon)));
    }
    showFrameAt(0);
    clock_.start();
    ticker_.setInterval(20);
    connect(&ticker_, &QTimer::timeout, this, [this] { showFrameAt(double(clock_.elapsed()) / 1000.0); });
    ticker_.start();
}

QObject *WelcomeStepViewModel::create(const OnboardingServices &services, OnboardingState *host)
{
    return new WelcomeStepViewModel(host, services, nullptr);
}

QString WelcomeStepViewModel::subtitleFor(const QString &hotkey)
{
    return u"Hold "_s + HotkeyInfo(hotkey).label + u", say it, let go. Your words show up wherever you’re typing."_s;
}

bool WelcomeStepViewModel::isHotkey(const QString &hotkey, int key)
{
    if (hotkey == u"shift_l")
        return key == Qt::Key_Shift;
    // Qt may report this key as Meta or as either Super key, so all three count, whichever side is
    // stored.
    if (hotkey == u"cmd_l" || hotkey == u"cmd_r")
        return key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
    if (hotkey == u"option_r")
        return key == Qt::Key_Alt || key == Qt::Key_AltGr;
    // "ctrl_l", any unknown name, and "fn", which X11 does not report: Control.
    return key == Qt::Key_Control;
}

// The cycle keeps growing and wraps here: with 3 entries, cycle 4 shows entry 1. The entry list
// must not be empty.
const WelcomeDemo::Entry &WelcomeStepViewModel::entry() const
{
    const auto &entries = WelcomeDemo::entries();
    return entries[frame_.cycle % entries.size()];
}

QString WelcomeStepViewModel::appName() const
{
    return entry().app;
}

QString WelcomeStepViewModel::appIcon() const
{
    return icons_.value(frame_.cycle % WelcomeDemo::entries().size());
}

QString WelcomeStepViewModel::appSymbol() const
{
    return entry().symbol;
}

QColor WelcomeStepViewModel::appSymbolColor() const
{
    return entry().color;
}

QString WelcomeStepViewModel::typedText() const
{
    return Graphemes::firstCharacters(entry().sentence, frame_.revealedCharacters);
}

void WelcomeStepViewModel::setOnScreen(bool onScreen)
{
    if (onScreen == onScreen_)
        return;
    onScreen_ = onScreen;
    // Hidden at 4 s and shown again at 9 s, the step draws the frame for 9 s at once instead of
    // waiting for a tick. After advance the ticker stays off.
    if (onScreen_ && !advanced_) {
        showFrameAt(double(clock_.elapsed()) / 1000.0);
        ticker_.start();
    } else {
        ticker_.stop();
    }
    emit onScreenChanged();
}

void WelcomeStepViewModel::showFrameAt(double seconds)
{
    const WelcomeDemo::Frame next = WelcomeDemo::at(seconds);
    // Most ticks change nothing visible; leaving here spares the view re-reading every property
    // bound to frameChanged.
    if (next.cycle == frame_.cycle && next.phase == frame_.phase && next.showText == frame_.showText
        && next.revealedCharacters == frame_.revealedCharacters && next.caretVisible == frame_.caretVisible)
        return;
    frame_ = next;
    emit frameChanged();
}

bool WelcomeStepViewModel::keyPressed(int key)
{
    if (!isHotkey(hotkey_, key))
        return false;
    advance();
    return true;
}

void WelcomeStepViewModel::advance()
{
    if (advanced_)
        return;
    // Set before setStep, so that a second press or click arriving during the step change does
    // nothing.
    advanced_ = true;
    ticker_.stop();
    state_->setStep(2);
}
