#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the main window's view binds: its five tabs and the one shown. The pages come as
// sub-view-models of their own as the window fills up. Not final: the QML type registration
// derives from a default-constructible type. Main thread only.
class HomeViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeWindowController")
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QStringList tabNames READ tabNames CONSTANT)

public:
    // In the order of the tab bar.
    enum class Tab { Dashboard, History, Meeting, Dictionary, Settings };
    Q_ENUM(Tab)

    explicit HomeViewModel(QObject *parent = nullptr) : QObject(parent) {}

    // "Dashboard", "History", "Meeting", "Dictionary", "Settings".
    static QStringList tabNames();

    int currentTab() const { return int(currentTab_); }
    // An index outside the tabs is ignored.
    void setCurrentTab(int index);
    void select(Tab tab) { setCurrentTab(int(tab)); }

signals:
    void currentTabChanged();

private:
    Tab currentTab_ = Tab::Dashboard;
};
