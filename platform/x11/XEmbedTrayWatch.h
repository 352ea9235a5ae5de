#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// The XEmbed system tray of the X screen: the owner of its "_NET_SYSTEM_TRAY_S<screen>"
// selection, as panels and bare trays (trayer, stalonetray) hold it. A tray that starts later
// announces itself with a MANAGER client message on the root window, which reaches Qt's own X
// connection (Qt selects StructureNotify on the root); a native event filter watches for it.
//
// Main thread only: Qt handles its X events there.
class XEmbedTrayWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit XEmbedTrayWatch(QObject *parent = nullptr);

    // False when Qt does not run on X11 (offscreen, Wayland): no tray can be found.
    bool active() const { return active_; }
    // Whether a tray owns the selection now: one round trip to the X server.
    bool trayPresent() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // A tray took the selection (announced by its MANAGER message).
    void trayAppeared();

private:
    bool active_ = false;
    unsigned long trayAtom_ = 0;
    unsigned long managerAtom_ = 0;
};
