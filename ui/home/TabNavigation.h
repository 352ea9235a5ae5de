#pragma once

#include "HomeTab.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The selected tab of the main window. One instance for the process (shared()), never
// released: every main window, its sidebar and its pages read and write this one, so a window
// built later opens on the tab selected last. Tabs change only through setSelectedTab: the
// window controller's show(tab), the sidebar's rows and the dashboard's links. Main thread.
// Not final: the QML type registration derives from a default-constructible type.
class TabNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TabNavigation::shared()")
    Q_PROPERTY(HomeTabs::HomeTab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)

public:
    static TabNavigation &shared();

    // A separate instance, for tests.
    explicit TabNavigation(QObject *parent = nullptr) : QObject(parent) {}

    HomeTab selectedTab() const { return selectedTab_; }
    // Selecting the selected tab again changes nothing.
    void setSelectedTab(HomeTab tab);

    // The sidebar's label of a tab (its raw value).
    Q_INVOKABLE static QString title(HomeTabs::HomeTab tab) { return rawValue(tab); }

signals:
    void selectedTabChanged();

private:
    HomeTab selectedTab_ = HomeTab::Dashboard;
};
