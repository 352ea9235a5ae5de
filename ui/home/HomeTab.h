#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The tabs of the main window, in sidebar order. Its raw value is the row's label in the
// sidebar: "Home", "History", "Meetings", "Dictionary", "Settings". QML reads the cases as
// `HomeTab.Dashboard`, ...
namespace HomeTabs {
Q_NAMESPACE
QML_NAMED_ELEMENT(HomeTab)

enum class HomeTab { Dashboard, History, Meeting, Dictionary, Settings };
Q_ENUM_NS(HomeTab)

} // namespace HomeTabs

using HomeTab = HomeTabs::HomeTab;

// "Home", "History", "Meetings", "Dictionary", "Settings".
QString rawValue(HomeTab tab);
// Exactly one of the five raw values gives its tab; any other text (also "home") gives none.
std::optional<HomeTab> homeTabFromRawValue(const QString &raw);
// The five tabs in sidebar order.
const QList<HomeTab> &allHomeTabs();
