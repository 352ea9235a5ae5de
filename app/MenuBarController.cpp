#include "MenuBarController.h"

#include "AudioRecorder.h"
#include "AutoUpdater.h"
#include "Config.h"
#include "MainThreadQueue.h"
#include "NotificationCenter.h"
#include "Notifications.h"
#include "ProfessionData.h"
#include "SupportContact.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QCursor>
#include <QPen>
#include <QSystemTrayIcon>
#include <QUrl>

#include <algorithm>

namespace {

// Every word with its first letter in upper case and the rest in lower case.
QString capitalizeWords(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return result;
}

MenuEntry text(const QString &title)
{
    return MenuEntry{false, title, MenuEntry::Action::none, false};
}

MenuEntry action(const QString &title, MenuEntry::Action what)
{
    return MenuEntry{false, title, what, true};
}

MenuEntry separator()
{
    return MenuEntry{true, {}, MenuEntry::Action::none, false};
}

} // namespace

QString supportEmailAddress()
{
    return SupportContact::emailAddress();
}

std::vector<MenuEntry> buildMenuModel(const MenuInputs &in)
{
    using A = MenuEntry::Action;
    const QString bar = QStringLiteral("  |  ");
    std::vector<MenuEntry> menu;
    menu.push_back(text((in.continuousMode ? QStringLiteral("Toggle [") : QStringLiteral("Hold ["))
                        + in.hotkeyLabel + QStringLiteral("] to dictate")));
    menu.push_back(separator());
    if (in.figuresKnown) {
        menu.push_back(text(QStringLiteral("Today:  ") + QString::number(in.today.words) + QStringLiteral(" words")
                            + bar + QString::number(in.today.sessions) + QStringLiteral(" sessions")
                            + bar + QString::number(in.today.avgWPM) + QStringLiteral(" WPM")
                            + bar + in.todaySaved + QStringLiteral(" saved")));
        menu.push_back(text(QStringLiteral("Total:  ") + QString::number(in.summary.totalWords) + QStringLiteral(" words")
                            + bar + QString::number(in.summary.totalSessions) + QStringLiteral(" sessions")
                            + bar + in.totalSaved + QStringLiteral(" saved")));
        menu.push_back(separator());
    }
    if (!in.profession.isEmpty() && in.profession != QLatin1String("other")) {
        const bool work = in.dictationMode == QLatin1String("work");
        menu.push_back(text(work ? QStringLiteral("Professional Mode (") + capitalizeWords(in.professionName) + u')'
                                 : QStringLiteral("Personal Mode")));
        menu.push_back(action(work ? QStringLiteral("Switch to Personal") : QStringLiteral("Switch to Professional"),
                              A::toggleDictationMode));
        menu.push_back(separator());
    }
    // No symbol in front: a desktop without a colour emoji font draws "💻" and "🎧" as boxes.
    if (in.inputKnown) {
        // "No microphone" only when the sound server said so: a server that did not answer
        // says nothing of a microphone.
        menu.push_back(text(in.inputPresence == MicrophonePresence::ServerSilent ? soundServerSilentTitle()
                            : in.inputDeviceName && !in.inputDeviceName->isEmpty()
                                ? QStringLiteral("Input: ") + *in.inputDeviceName
                                : noMicrophoneTitle()));
        menu.push_back(separator());
    }
    menu.push_back(action(QStringLiteral("Open Orvella"), A::showHistory));
    menu.push_back(separator());
    if (in.meetingActive) {
        const qint64 elapsed = std::max<qint64>(in.meetingElapsedSecs, 0);
        menu.push_back(text(QStringLiteral("Meeting: %1:%2 | %3 segments")
                                .arg(elapsed / 60)
                                .arg(elapsed % 60, 2, 10, QLatin1Char('0'))
                                .arg(in.meetingSegments)));
        menu.push_back(action(QStringLiteral("Stop Meeting Mode"), A::toggleMeeting));
    } else {
        menu.push_back(action(QStringLiteral("Meeting Mode"), A::toggleMeeting));
    }
    menu.push_back(separator());
    menu.push_back(action(QStringLiteral("Check for Updates..."), A::checkForUpdates));
    menu.push_back(text(QStringLiteral("Orvella v") + in.version.value_or(QStringLiteral("?"))));
    menu.push_back(separator());
    menu.push_back(action(QStringLiteral("Need help? ") + in.supportEmail, A::emailHelp));
    menu.push_back(separator());
    menu.push_back(action(QStringLiteral("Quit Orvella"), A::quit));
    return menu;
}

MenuBarController::MenuBarController() : MenuBarController(Sources{}) {}

MenuBarController::MenuBarController(Sources sources, bool showTray) : sources_(std::move(sources))
{
    if (!sources_.hotkeyDisplayName)
        sources_.hotkeyDisplayName = [](const QString &hotkey) { return hotkey; };
    if (!sources_.meetingActive)
        sources_.meetingActive = [] { return false; };
    if (!sources_.meetingElapsedSecs)
        sources_.meetingElapsedSecs = [] { return qint64(0); };
    if (!sources_.meetingSegments)
        sources_.meetingSegments = [] { return qint64(0); };
    if (!sources_.inputDevice)
        sources_.inputDevice = [] { return AudioRecorder::defaultInputFacts(); };
    if (!sources_.tellFailure) {
        sources_.tellFailure = [this](const QString &summary, const QString &body) {
            if (tray_)
                tray_->showMessage(summary, body, QSystemTrayIcon::Warning);
        };
    }

    MainThreadQueue::shared(); // made on the main thread, before a task posts to it
    rebuildMenu();
    if (showTray)
        showTrayIcon();

    // The menu shows the hotkey, continuous mode, the profession and the dictation mode: it
    // follows each of those settings, whoever changed it (the main window, another program).
    Config &config = Config::shared();
    connect(&config, &Config::hotkeyChanged, this, [this] { rebuildMenu(); });
    connect(&config, &Config::continuousModeChanged, this, [this] { rebuildMenu(); });
    connect(&config, &Config::professionChanged, this, [this] { rebuildMenu(); });
    connect(&config, &Config::dictationModeChanged, this, [this] { rebuildMenu(); });
    // And the microphone: the recorder announces every change of the default input.
    NotificationCenter::shared().addObserver(Notifications::inputDeviceChanged, this,
                                             [this](const QVariant &) { rebuildMenu(); });
}

void MenuBarController::showTrayIcon()
{
    if (tray_)
        return;
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setToolTip(QStringLiteral("Orvella"));
    tray_->setContextMenu(menu_.get());
    tray_->setIcon(statusIcon(iconState_));
    // A left click opens the same menu as a right click: the icon has nothing else to do.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && menu_ && !menu_->isVisible())
            menu_->popup(QCursor::pos());
    });
    tray_->show();
}

MenuBarController::~MenuBarController()
{
    if (tray_)
        tray_->setContextMenu(nullptr);
}

MenuInputs MenuBarController::currentInputs() const
{
    Config &config = Config::shared();
    MenuInputs in;
    in.hotkeyLabel = sources_.hotkeyDisplayName(config.hotkey());
    in.continuousMode = config.continuousMode();
    in.profession = config.profession();
    in.professionName = ProfessionData::displayName(in.profession);
    in.dictationMode = config.dictationMode();
    in.figuresKnown = in.inputKnown = slow_.has_value();
    if (slow_) {
        in.today = slow_->today;
        in.todaySaved = Stats::timeSavedText(in.today);
        in.summary = slow_->summary;
        in.totalSaved = Stats::totalTimeSavedText(in.summary);
        in.externalInput = slow_->input.external;
        in.inputDeviceName = slow_->input.name;
        in.inputPresence = slow_->input.presence;
    }
    in.meetingActive = sources_.meetingActive();
    if (in.meetingActive) {
        in.meetingElapsedSecs = sources_.meetingElapsedSecs();
        in.meetingSegments = sources_.meetingSegments();
    }
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        in.version = version;
    in.supportEmail = supportEmailAddress();
    return in;
}

void MenuBarController::rebuildMenu()
{
    buildMenu();
    refreshSlowInputs();
}

// The statistics and the microphone as they are now, read on a task. One read at a time: a
// rebuild during a read asks for one more read after it, so the last answer is never older
// than the last rebuild.
void MenuBarController::refreshSlowInputs()
{
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    runTracedTask([self = QPointer(this), inputDevice = sources_.inputDevice] {
        SlowInputs read;
        read.today = Stats::today();
        read.summary = Stats::summary();
        read.input = inputDevice();
        MainThreadQueue::shared().post([self, read = std::move(read)] {
            if (!self)
                return;
            self->refreshing_ = false;
            self->slow_ = read;
            if (buildMenuModel(self->currentInputs()) != self->shown_)
                self->buildMenu();
            if (std::exchange(self->refreshAgain_, false))
                self->refreshSlowInputs();
        });
    });
}

namespace {

// Whether a line of the menu up now may stand for `is`: a separator for a separator, a text for
// a text (its words change in place), an action line only for the same action under the same
// title. A line whose click would now do another thing ("Meeting Mode" become "Stop Meeting
// Mode", "Switch to Personal" become "Switch to Professional") is made anew, so that a click a
// panel sends for it as it read it reaches nothing rather than the other thing.
bool sameLine(const MenuEntry &was, const MenuEntry &is)
{
    if (was.separator || is.separator)
        return was.separator == is.separator;
    if (was.action != is.action)
        return false;
    return is.action == MenuEntry::Action::none || was.title == is.title;
}

// For each line of `is`, the index of the line of `was` it keeps, or -1 for a new line: the
// lines kept in order, an action line before any number of texts and separators.
std::vector<int> keptLines(const std::vector<MenuEntry> &was, const std::vector<MenuEntry> &is)
{
    const auto worth = [](const MenuEntry &line) { return line.action == MenuEntry::Action::none ? 1 : 1000; };
    const std::size_t n = was.size();
    const std::size_t m = is.size();
    // best[i][j]: the worth of the lines kept from was[i..] and is[j..].
    std::vector<std::vector<int>> best(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            best[i][j] = std::max(best[i + 1][j], best[i][j + 1]);
            if (sameLine(was[i], is[j]))
                best[i][j] = std::max(best[i][j], best[i + 1][j + 1] + worth(is[j]));
        }
    }
    std::vector<int> kept(m, -1);
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (sameLine(was[i], is[j]) && best[i][j] == best[i + 1][j + 1] + worth(is[j]))
            kept[j++] = int(i++);
        else if (best[i][j] == best[i + 1][j])
            ++i;
        else
            ++j;
    }
    return kept;
}

} // namespace

// The menu is made once and its lines are changed in place. A panel names a line by the id it
// read with the menu (the StatusNotifierItem's exported menu), and a line made again gets a new
// id: a panel that read the menu before a rebuild (the menu opened as the first figures come
// in, or as a dictation ends) sent its click to a line that was gone, and the click did
// nothing. A line that stays keeps its action, and its id.
void MenuBarController::buildMenu()
{
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        connect(menu_.get(), &QMenu::aboutToShow, this, &MenuBarController::refreshLines);
        if (tray_)
            tray_->setContextMenu(menu_.get());
    }
    std::vector<MenuEntry> next = buildMenuModel(currentInputs());
    const QList<QAction *> lines = menu_->actions();
    const std::vector<int> kept = keptLines(shown_, next);
    std::vector<bool> stays(std::size_t(lines.size()), false);
    for (const int i : kept) {
        if (i >= 0)
            stays[std::size_t(i)] = true;
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (stays[std::size_t(i)])
            continue;
        menu_->removeAction(lines[i]);
        // Its own click may be what runs this rebuild: it goes once that is over.
        lines[i]->deleteLater();
    }
    for (std::size_t j = 0; j < next.size(); ++j) {
        const MenuEntry &entry = next[j];
        if (kept[j] >= 0) {
            QAction *line = lines[kept[j]];
            if (!entry.separator && line->text() != entry.title)
                line->setText(entry.title);
            continue;
        }
        QAction *before = nullptr;
        for (std::size_t k = j + 1; k < next.size() && !before; ++k) {
            if (kept[k] >= 0)
                before = lines[kept[k]];
        }
        auto *line = new QAction(entry.title, menu_.get());
        line->setSeparator(entry.separator);
        line->setEnabled(entry.enabled);
        using A = MenuEntry::Action;
        switch (entry.action) {
        case A::none:
            break;
        case A::toggleDictationMode:
            connect(line, &QAction::triggered, this, &MenuBarController::toggleDictationMode);
            break;
        case A::showHistory:
            connect(line, &QAction::triggered, this, &MenuBarController::showHistory);
            break;
        case A::toggleMeeting:
            connect(line, &QAction::triggered, this, &MenuBarController::toggleMeeting);
            break;
        case A::checkForUpdates:
            connect(line, &QAction::triggered, this, &MenuBarController::checkForUpdates);
            break;
        case A::emailHelp:
            connect(line, &QAction::triggered, this, &MenuBarController::emailHelp);
            break;
        case A::quit:
            connect(line, &QAction::triggered, this, &MenuBarController::quit);
            break;
        }
        menu_->insertAction(before, line);
    }
    shown_ = std::move(next);
}

// The lines' texts as they read now (a meeting's time and lines move on between rebuilds),
// changed in place on the menu that is about to show. A menu whose lines differ otherwise
// (a meeting begun or ended) waits for its rebuild, which the change brings.
void MenuBarController::refreshLines()
{
    std::vector<MenuEntry> now = buildMenuModel(currentInputs());
    const QList<QAction *> actions = menu_->actions();
    if (now == shown_ || now.size() != shown_.size() || qsizetype(now.size()) != actions.size())
        return;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].separator != shown_[i].separator || now[i].action != shown_[i].action)
            return;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!now[i].separator && now[i].title != shown_[i].title)
            actions[qsizetype(i)]->setText(now[i].title);
    }
    shown_ = std::move(now);
}

void MenuBarController::updateIcon(int state)
{
    iconState_ = state;
    if (tray_)
        tray_->setIcon(statusIcon(state));
}

void MenuBarController::toggleDictationMode()
{
    Config &config = Config::shared();
    // The change rebuilds the menu (the constructor follows the setting).
    const bool toWork = config.dictationMode() != QLatin1String("work");
    config.setDictationMode(toWork ? QStringLiteral("work") : QStringLiteral("personal"));
    // The switch holds for this run either way; a file that did not take it is told here, where
    // it was asked for, not left for the next start to undo in silence.
    config.saveInBackground([self = QPointer(this), toWork](bool wrote) {
        if (wrote || !self)
            return;
        const QString mode = toWork ? QStringLiteral("Professional") : QStringLiteral("Personal");
        self->sources_.tellFailure(QStringLiteral("Could not save the switch to %1").arg(mode),
                                   QStringLiteral("Orvella could not write its settings in ~/.murmo: %1 mode lasts "
                                                  "only until Orvella quits.").arg(mode));
    });
}

void MenuBarController::checkForUpdates()
{
    AutoUpdater::shared().checkForUpdates();
}

void MenuBarController::emailHelp()
{
    const QUrl url(QStringLiteral("mailto:") + supportEmailAddress() + QStringLiteral("?subject=Orvella%20help%20request"),
                   QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void MenuBarController::showHistory()
{
    if (onShowHistory)
        onShowHistory();
}

void MenuBarController::toggleMeeting()
{
    if (onToggleMeeting)
        onToggleMeeting();
}

void MenuBarController::quit()
{
    if (onQuit)
        onQuit();
}

QImage MenuBarController::statusImage(int state, qreal devicePixelRatio, bool darkPanel)
{
    const int side = qRound(18 * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shapes are given in points from the lower-left corner, as a status icon is usually
    // described; y is flipped here.
    auto rect = [](qreal x, qreal y, qreal w, qreal h) { return QRectF(x, 18 - y - h, w, h); };
    // The panel's colour is unknown (GNOME's top bar is dark under a light theme, others follow
    // the theme), so the monochrome glyphs are outlined: a glyph in the theme's text colour
    // with a 1-point rim of the opposite one reads on a dark panel and on a light one.
    const QColor glyph = darkPanel ? Qt::white : QColor(0x20, 0x20, 0x20);
    const QColor rim = darkPanel ? QColor(0x20, 0x20, 0x20) : Qt::white;
    auto outlined = [&](const auto &drawShapes) {
        painter.setPen(QPen(rim, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(rim);
        drawShapes();
        painter.setPen(Qt::NoPen);
        painter.setBrush(glyph);
        drawShapes();
    };
    switch (std::clamp(state, 0, 3)) {
    case 0:
        outlined([&] {
            for (const QRectF &bar : {rect(1, 6.5, 2, 5), rect(4.5, 4.5, 2, 9), rect(8, 2.5, 2, 13),
                                      rect(11.5, 4.5, 2, 9), rect(15, 6.5, 2, 5)})
                painter.drawRoundedRect(bar, 1, 1);
        });
        break;
    case 1:
        painter.setBrush(QColor::fromRgbF(0.95f, 0.25f, 0.25f, 1));
        painter.drawEllipse(rect(4, 4, 10, 10));
        break;
    case 2:
        outlined([&] {
            for (qreal x : {3.5, 7.5, 11.5})
                painter.drawEllipse(rect(x, 7.5, 3, 3));
        });
        break;
    default:
        painter.setBrush(QColor::fromRgbF(0.22f, 0.75f, 0.5f, 1));
        painter.drawEllipse(rect(4, 4, 10, 10));
        break;
    }
    return image;
}

QIcon MenuBarController::statusIcon(int state)
{
    // The panel is taken to follow the desktop's colour scheme: a dark window colour stands for
    // a dark panel.
    const bool darkPanel = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    QIcon icon;
    for (qreal ratio : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(statusImage(state, ratio, darkPanel)));
    return icon;
}
