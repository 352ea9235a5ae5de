// orvella-home-pages-preview: the Home or History page of the main window over made-up
// statistics (nothing is read from or written to the user's files), for looking at the pages.
//   orvella-home-pages-preview [--page dashboard|history] [--state empty|full|nomatch|off]
//                              [--screenshot FILE] [--settle-ms N]
// "full" on the History page expands its second row.
#include "DashboardViewModel.h"
#include "DemoMain.h"
#include "HistoryViewModel.h"
#include "UiEngine.h"
#include "WarmPalette.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

std::vector<HistoryEntry> madeUpHistory(const QDateTime &now)
{
    struct Made { int minutesAgo; const char *text; qint64 words; double wpm; };
    const Made made[] = {
        {12, "Can we move the design review to Thursday afternoon? I'd like Priya and Jonas to join, and we should have the new onboarding screens ready by then.", 28, 142.7},
        {95, "Thanks for the quick turnaround on the contract. I've signed page four and sent it back through the portal, let me know if anything else is missing on your side.", 31, 128.2},
        {240, "Reminder: pick up the prescription before six.", 7, 95.9},
        {60 * 26, "Draft reply to Marta: the numbers for the third quarter look fine, but the travel budget needs another look before we share it with the board.", 27, 131.0},
        {60 * 30, "Meeting — 14 segments, 1,204 words", 1204, 118.0},
        {60 * 24 * 4, "Add a note to the release checklist that the German strings still need a review.", 16, 120.4},
        {60 * 24 * 400, "Happy birthday! Hope the new year brings you lots of mountains to climb.", 13, 110.0},
    };
    std::vector<HistoryEntry> entries;
    for (const Made &m : made) {
        const QString text = QString::fromUtf8(m.text);
        entries.push_back({.id = QUuid::createUuid(), .ts = now.addSecs(-60 * m.minutesAgo).toUTC().toString(Qt::ISODate),
                           .words = m.words, .wpm = m.wpm, .textPreview = text.left(80), .fullText = text});
    }
    entries.push_back({.id = QUuid::createUuid(), .ts = u"2024-05-01 10:00"_s, .words = 3, .wpm = 90,
                       .textPreview = u"An entry whose time could not be read"_s, .fullText = u"An entry whose time could not be read"_s});
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-home-pages-preview"_s);
    const DemoMain demo(app, {.description = u"The Home or History page of the Orvella main window."_s,
                              .defaultSettleMs = 1200,
                              .options = {{u"page"_s, u"dashboard or history."_s, u"name"_s, u"dashboard"_s},
                                          {u"state"_s, u"empty, full, nomatch or off."_s, u"name"_s, u"full"_s}}});
    const QString page = demo.value(u"page"_s);
    const QString state = demo.value(u"state"_s);
    if ((page != u"dashboard" && page != u"history")
        || (state != u"empty" && state != u"full" && state != u"nomatch" && state != u"off")) {
        std::fprintf(stderr, "orvella-home-pages-preview: unknown page or state\n");
        return 2;
    }

    const QDateTime now = QDateTime::currentDateTime();
    const bool full = state != u"empty";
    const std::vector<HistoryEntry> history = full ? madeUpHistory(now) : std::vector<HistoryEntry>{};
    QObject *model = nullptr;
    if (page == u"dashboard") {
        model = new DashboardViewModel({
            .now = [now] { return now; },
            .localToday = [full] { return TodayStats{.sessions = full ? 3 : 0}; },
            .serverToday = [] { return std::optional<TodayStats>(); },
            .days = [full](const QDateTime &end) {
                const qint64 words[] = {420, 0, 1310, 860, 0, 2045, 1234};
                std::vector<Stats::Day> days;
                for (int i = 0; i < 7; ++i)
                    days.push_back({QDateTime(end.date().addDays(i - 6), QTime(0, 0)), full ? words[i] : 0, full ? words[i] / 2.3 : 0});
                return days;
            },
            .streak = [full](const QDateTime &) { return qint64(full ? 4 : 0); },
            .historyEnabled = [state] { return state != u"off"; },
            .newestHistory = [history](size_t limit) {
                return std::vector<HistoryEntry>(history.begin(), history.begin() + qsizetype(std::min(limit, history.size())));
            },
            .learnedTerms = [full] {
                return full ? QStringList{u"Priya"_s, u"Kubernetes"_s, u"Jonas"_s, u"Marta"_s, u"OKR"_s,
                                          u"PostgreSQL"_s, u"Zürich"_s, u"onboarding"_s}
                            : QStringList{};
            },
            .hotkey = [] { return u"ctrl_l"_s; },
            .userName = [] { return u"Ada Lovelace"_s; },
            .syncStats = [] {},
        });
    } else {
        auto *historyModel = new HistoryViewModel({
            .now = [now] { return now; },
            .historyEnabled = [state] { return state != u"off"; },
            .setHistoryEnabled = [](bool) {},
            .history = [history](size_t limit) {
                return std::vector<HistoryEntry>(history.begin(), history.begin() + qsizetype(std::min(limit, history.size())));
            },
            .copyToClipboard = [](const QString &) {},
        });
        model = historyModel;
    }

    QQmlEngine *engine = UiEngine::shared().engine();
    const QString file = page == u"dashboard" ? u"home/dashboard/DashboardPage.qml"_s : u"home/history/HistoryPage.qml"_s;
    QQmlComponent component(engine, UiEngine::qmlUrl(file));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
        {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)}, {u"page"_s, QVariant::fromValue(model)}}));
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.setTitle(u"Orvella"_s);
    window.setColor(WarmPalette::canvas());
    // The page's share of the 880 × 600 main window beside the sidebar.
    window.resize(680, 600);
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    QObject::connect(&window, &QQuickWindow::widthChanged, item, [&] { item->setSize(window.size()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, item, [&] { item->setSize(window.size()); });

    if (auto *history = qobject_cast<HistoryViewModel *>(model)) {
        if (state == u"nomatch")
            history->setQuery(u"zebra"_s);
        if (state == u"full")   // as a click would, once the list is laid out
            QTimer::singleShot(300, history, [history] { history->toggleExpanded(1); });
    }
    window.show();
    if (demo.screenshot())
        demo.grabAfterSettle(&window);
    return app.exec();
}
