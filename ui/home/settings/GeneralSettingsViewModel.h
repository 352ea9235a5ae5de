#pragma once

#include "SettingsCardPorts.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The General section's cards: the Hotkey card, the Recording card's confirmations and the
// Meetings block. The Recording switches bind the window's settings model directly (its
// setters save); the card calls announceSwitch from their change handlers.
//
// The Meetings block keeps its own copies of three settings, taken when the model is made, and
// writes each change straight to Config: the call switch then asks the call detector to decide
// again; the calendar setting's own change signal restarts the calendar watcher.
//
// Main thread only.
class GeneralSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings page")
    Q_PROPERTY(QStringList hotkeyLabels READ hotkeyLabels NOTIFY hotkeyChanged)
    Q_PROPERTY(int hotkeyIndex READ hotkeyIndex NOTIFY hotkeyChanged)
    Q_PROPERTY(bool callDetectionOn READ callDetectionOn NOTIFY meetingsChanged)
    Q_PROPERTY(bool calendarDetectionOn READ calendarDetectionOn NOTIFY meetingsChanged)
    Q_PROPERTY(bool autoStartOn READ autoStartOn NOTIFY meetingsChanged)
    Q_PROPERTY(QString callRowSubtitle READ callRowSubtitle CONSTANT)
    Q_PROPERTY(QString calendarHint READ calendarHint CONSTANT)
    Q_PROPERTY(QString calendarMissingHint READ calendarMissingHint CONSTANT)
    Q_PROPERTY(QString calendarButton READ calendarButton CONSTANT)

public:
    explicit GeneralSettingsViewModel(SettingsCardPorts ports, QObject *parent = nullptr);

    QStringList hotkeyLabels() const;
    int hotkeyIndex() const;
    // Picks the picker's entry `index`. The entry already stored does nothing; another stores
    // the key and saves (Config's hotkeyChanged re-keys the listener) and shows
    // "Hotkey: <label>".
    Q_INVOKABLE void chooseHotkey(int index);

    // The toast of a Recording switch (or any switch): "<short name> on/off".
    Q_INVOKABLE void announceSwitch(const QString &shortName, bool on);

    bool callDetectionOn() const { return callDetectionOn_; }
    bool calendarDetectionOn() const { return calendarDetectionOn_; }
    bool autoStartOn() const { return autoStartOn_; }
    Q_INVOKABLE void setCallDetection(bool on);
    Q_INVOKABLE void setCalendarDetection(bool on);
    Q_INVOKABLE void setAutoStart(bool on);
    // Creates the calendars folder when it is missing and opens it in the file manager.
    Q_INVOKABLE void openCalendarsFolder();

    QString callRowSubtitle() const;
    QString calendarHint() const;
    QString calendarMissingHint() const;
    QString calendarButton() const;

signals:
    void hotkeyChanged();
    void meetingsChanged();

private:
    // Saves Config; only a failed write is shown (the Meetings block has no toasts of its own).
    void saveConfig();

    SettingsCardPorts ports_;
    QString shownHotkey_;   // the stored key the picker was built for
    bool callDetectionOn_ = true;
    bool calendarDetectionOn_ = false;
    bool autoStartOn_ = false;
};
