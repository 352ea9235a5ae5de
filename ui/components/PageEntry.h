#pragma once

#include <QList>
#include <QString>

#include <functional>

class QObject;

// How long a page's view model lives, as its host keeps it. The zero value is not a lifetime.
enum class PageLifetime {
    Unset,
    PerVisit,   // made each time the page comes on screen, deleted when it goes
    PerSection, // made when its section is shown, deleted when another section is
    Once,       // made on first need, kept as long as its host
};

// One page, card, screen or step of a window: the one way a window hosts a piece of itself.
// Each window keeps one table of these (HomePages.cpp, SettingsCards.cpp, MeetingScreens.cpp,
// OnboardingSteps.cpp); adding a page is its files plus one line there.
//
// The piece is one QML file under ui/ (`qmlFile`, relative to ui/ as for UiEngine::qmlUrl)
// loaded by components/PageHost.qml, whose root item declares exactly these two required
// properties:
//
//   required property <HostType> host   // what holds the piece: the window's or the tab's model
//   required property QtObject page     // its own view model, or null (a piece may type it as
//                                       // its own class)
//
// C++ always makes the view model: the host's PageKeeper calls `makeModel` with the window's
// services and the host when the piece comes on screen, gives the object the host's parent and
// keeps it for `lifetime` (PageKeeper.h says when each lifetime ends in a host). An empty
// `makeModel` gives a null page. `shown`, when set, decides each time the
// table is read whether the piece is there at all.
template<typename Key, typename Services, typename Host>
struct PageEntry
{
    using Factory = std::function<QObject *(const Services &services, Host host)>;

    Key key{};
    QString qmlFile;
    Factory makeModel = {};
    PageLifetime lifetime = PageLifetime::Unset;
    std::function<bool(const Services &services)> shown = {};
    // Entries of one key with the same non-empty name share one model: the host's PageKeeper
    // makes it with the factory of the first of them it is asked for and gives that one to the
    // others (give them the same lifetime).
    QString sharedModel = {};
};

// The first entry of `table` with `key`, or null.
template<typename Entry, typename Key>
const Entry *findPage(const QList<Entry> &table, const Key &key)
{
    for (const Entry &entry : table) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}
