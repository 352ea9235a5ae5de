#pragma once

#include "HomeServices.h"
#include "HomeSidebarViewModel.h"
#include "HomeTab.h"
#include "HomePages.h"
#include "HomeViewModel.h"
#include "PageKeeper.h"
#include "TabNavigation.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the main window's QML (HomeWindow.qml, HomeView.qml) binds: the shared tab model, the
// window's one settings model, the sidebar's account footer and the page of the selected tab
// (its QML file and its view model, see HomePages.h). Pages reach it as `host`.
//
// One per window: a window built after a close gets a new one, so a new settings model that
// reads Config afresh. The meeting callbacks run the controller's current callbacks (which the
// application delegate sets) and do nothing when those are unset or the controller is gone.
// Main thread only.
class HomeWindowViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeWindowController")
    Q_PROPERTY(TabNavigation *nav READ nav CONSTANT)
    Q_PROPERTY(HomeViewModel *settings READ settings CONSTANT)
    Q_PROPERTY(HomeSidebarViewModel *sidebar READ sidebar CONSTANT)
    // The selected tab's page: its QML file and its view model (null when the page has none).
    Q_PROPERTY(QUrl pageSource READ pageSource NOTIFY pageChanged)
    Q_PROPERTY(QObject *page READ page NOTIFY pageChanged)
    // The oldest notice that no desktop notification server took (HomeServices::notices), shown
    // over the page until closeNotice(); empty texts when there is none.
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeSummary READ noticeSummary NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeBody READ noticeBody NOTIFY noticeChanged)

public:
    struct MeetingCallbacks
    {
        std::function<void()> start;
        std::function<void()> stop;
    };

    HomeWindowViewModel(const HomeServices &services, TabNavigation &nav, MeetingCallbacks meetings,
                        QObject *parent = nullptr);
    ~HomeWindowViewModel() override;

    const HomeServices &services() const { return services_; }
    TabNavigation *nav() const { return &nav_; }
    HomeViewModel *settings() const { return settings_; }
    HomeSidebarViewModel *sidebar() const { return sidebar_; }
    QUrl pageSource() const { return pageSource_; }
    QObject *page() const { return page_; }

    bool hasNotice() const;
    QString noticeSummary() const;
    QString noticeBody() const;

    // The meetings page's buttons.
    Q_INVOKABLE void startMeeting();
    Q_INVOKABLE void stopMeeting();
    // The notice's "OK".
    Q_INVOKABLE void closeNotice();

signals:
    void pageChanged();
    void noticeChanged();

private:
    void showPage();

    const HomeServices services_;
    TabNavigation &nav_;
    const MeetingCallbacks meetings_;
    HomeViewModel *settings_;
    HomeSidebarViewModel *sidebar_;
    PageKeeper<HomePage> pages_;
    QUrl pageSource_;
    QPointer<QObject> page_;
};
