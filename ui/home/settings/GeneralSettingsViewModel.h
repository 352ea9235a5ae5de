#pragma once

#include "SettingsCardPorts.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The General section's one model, shared by its three cards: the Hotkey card, the Recording
// card and the Meetings block. Every change goes to the window's settings model through the
// ports (SettingsCardPorts.h); the Recording switches show the settings model's fields and
// confirm each change of them (announceSwitch, from their change handlers, whoever made it).
//
// Every value shown is read from Config and follows its change signal, whoever changed it (the
// meetings tab switches calendar detection too). The Meetings block confirms nothing (a failed
// write is told by the page). The call detector and the calendar watcher follow their
// settings' own changes in Config.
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

    // The picker's entries and the stored key's (SettingsTexts::hotkeyPicker: a stored name
    // that is no key is listed by itself, as it is what the program holds).
    QStringList hotkeyLabels() const;
    int hotkeyIndex() const;
    // Picks the picker's entry `index`. The entry already stored does nothing; another stores
    // the key and saves (Config's hotkeyChanged re-keys the listener) and shows
    // "Hotkey: <label>".
    Q_INVOKABLE void chooseHotkey(int index);

    // A Recording switch: the settings model's field `setting` (as "continuousMode") takes the
    // value; its change handler confirms it.
    Q_INVOKABLE void setSetting(const QString &setting, const QVariant &value);
    // The toast of a Recording switch (or any switch): "<short name> on/off".
    Q_INVOKABLE void announceSwitch(const QString &shortName, bool on);

    bool callDetectionOn() const;
    bool calendarDetectionOn() const;
    bool autoStartOn() const;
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
    SettingsCardPorts ports_;
};
