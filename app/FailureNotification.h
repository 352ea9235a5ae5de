#pragma once

#include <QObject>
#include <QString>

class DesktopNotifications;
class OverlayWindow;

// A dictation's failure, told to every user. The card (OverlayWindow::showNotice) is for the
// eye and the pointer, and announces itself to a screen reader as an alert; it never takes the
// keyboard, which stays in the field being typed in. What the keyboard reaches is the desktop's
// notification list, as on every Linux desktop: the same failure goes to the notification
// server (org.freedesktop.Notifications) with the card's Copy as its action, where GNOME's
// Super+V (the calendar's list) and KDE's notification history reach it by keys and give the
// focus back to the field when closed. Dismissing it there is the card's Close.
//
// It is sent with low urgency: GNOME then shows no banner over the card (which says the same
// at the same place, and which a screen reader has announced already) and keeps it in the list.
// One at a time: each replaces the last. Without a notification server only the card tells.
// Main thread only.
class FailureNotification final : public QObject
{
public:
    explicit FailureNotification(OverlayWindow &overlay, QObject *parent = nullptr);

    // The notice the card shows now: headed `title`, saying `text`; Copy copies `copyText`
    // (else the text).
    void post(const QString &title, const QString &text, const QString &copyText);

    static const QString copyAction;

private:
    // The card open now is this notice's.
    bool cardIsOurs() const;

    OverlayWindow &overlay_;
    DesktopNotifications *notifications_;
    uint id_ = 0;         // the server's id of the last one; 0: none shown
    quint64 posted_ = 0;  // notices posted; only the last one's id is kept
    QString text_;
    QString copyText_;
};
