#pragma once

#include "ProfileChipListModel.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Config;

// The profile editor sheet: the practice areas (a lawyer only), the profession's specialty
// chips and "What do you dictate?". The selections are copied from the settings when the
// editor is made; toggling a chip changes only the editor. done() stores them (each list in
// its options' order) through `setSetting` (the settings model's fields, which save) and calls
// onSave; closing in any other way stores nothing. Main thread only.
class ProfileEditorViewModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ProfessionCardViewModel")
    Q_PROPERTY(bool showsPracticeAreas READ showsPracticeAreas CONSTANT)
    Q_PROPERTY(bool showsSpecialties READ showsSpecialties CONSTANT)
    Q_PROPERTY(QString specialtyTitle READ specialtyTitle CONSTANT)
    Q_PROPERTY(ProfileChipListModel *practiceAreas READ practiceAreas CONSTANT)
    Q_PROPERTY(ProfileChipListModel *specialties READ specialties CONSTANT)
    Q_PROPERTY(ProfileChipListModel *dictationTypes READ dictationTypes CONSTANT)

public:
    using SetSetting = std::function<void(const QString &setting, const QVariant &value)>;

    ProfileEditorViewModel(QString profession, const Config &config, SetSetting setSetting, std::function<void()> onSave,
                           QObject *parent = nullptr);

    // Columns of the chip grid at this width: columns at least 110 wide, 8 apart.
    Q_INVOKABLE static int columnsFor(qreal width);

    bool showsPracticeAreas() const { return profession_ == u"lawyer"; }
    bool showsSpecialties() const { return specialties_.rowCount() > 0; }
    QString specialtyTitle() const;
    ProfileChipListModel *practiceAreas() { return &practiceAreas_; }
    ProfileChipListModel *specialties() { return &specialties_; }
    ProfileChipListModel *dictationTypes() { return &dictationTypes_; }

    // "Done": stores, saves, calls onSave and asks the view to close.
    Q_INVOKABLE void done();

signals:
    void closeRequested();

private:
    const QString profession_;
    SetSetting setSetting_;
    std::function<void()> onSave_;
    ProfileChipListModel practiceAreas_;
    ProfileChipListModel specialties_;
    ProfileChipListModel dictationTypes_;
};
