/*
 * Feeds the main window's bindings, turning the selected tab into a page URL with its model and
 * passing notices and the meeting buttons on to the services and callbacks. A tab change reaches
 * showPage() through the navigation's signal; it replaces both page values and then emits
 * pageChanged() once, so the view never reads a new URL with an old model.
 */
#include "HomeWindowViewModel.h"

#include "HomeNotices.h"
#include "HomePages.h"
#include "HomeSidebarViewModel.h"
#include "HomeViewModel.h"
#include "TabNavigation.h"
#include "UiEngine.h"

HomeWindowViewModel::HomeWindowViewModel(const HomeServices &services, TabNavigation &nav, MeetingCallbacks meetings,
                                         QObject *parent)
    : QObject(parent), services_(services), nav_(nav), meetings_(std::move(meetings)),
      settings_(new HomeViewModel(services_, this)), sidebar_(new HomeSidebarViewModel(services_, this)),
      pages_(this)
{
    // The navigation can outlive this model; with `this` as receiver the connection ends with the
    // model.
    connect(&nav_, &TabNavigation::selectedTabChanged, this, &HomeWindowViewModel::showPage);
    if (services_.notices)
        connect(services_.notices, &HomeNotices::changed, this, &HomeWindowViewModel::noticeChanged);
    // The tab selected before this window existed sends no signal, so the first page is set up by
    // hand, once the members showPage() uses are ready.
    showPage();
}

HomeWindowViewModel::~HomeWindowViewModel() = default;

bool HomeWindowViewModel::hasNotice() const
{
    return services_.notices && !services_.notices->isEmpty();
}

QString HomeWindowViewModel::noticeSummary() const
{
    return services_.notices ? services_.notices->first().summary : QString();
}

QString HomeWindowViewModel::noticeBody() const
{
    return services_.notices ? services_.notices->first().body : QString();
}

void HomeWindowViewModel::closeNotice()
{
    if (services_.notices)
        services_.notices->dismissFirst();
}

void HomeWindowViewModel::startMeeting()
{
    if (meetings_.start)
        meetings_.start();
}

void HomeWindowViewModel::stopMeeting()
{
    if (meetings_.stop)
        meetings_.stop();
}

void HomeWindowViewModel::showPage()
{
    // Each tab is a section of the window. The old page's item goes first (the view destroys
    // it on pageChanged), then its model.
    const auto leaving = pages_.endSection();
    // Both values are emptied before the lookup, so a tab that findPage() does not know shows no
    // page instead of keeping the old one.
    pageSource_ = QUrl();
    page_ = nullptr;
    const QList<HomePage> pages = homePages(services_);
    if (const HomePage *entry = findPage(pages, nav_.selectedTab())) {
        pageSource_ = UiEngine::qmlUrl(entry->qmlFile);
        page_ = pages_.page(*entry, services_, this);
    }
    // `leaving` must still be in scope here: it is let go on return, after the view has reacted to
    // the signal.
    emit pageChanged();
}
