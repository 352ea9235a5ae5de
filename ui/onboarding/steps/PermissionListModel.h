#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>

// The two permission cards of the permissions step: Microphone (row 0), then Accessibility
// (row 1). The rows are fixed; a change of a grant or a note changes its row's data only.
class PermissionListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by PermissionsStepViewModel")

public:
    enum Row { MicrophoneRow = 0, AccessibilityRow = 1 };
    enum Role {
        NameRole = Qt::UserRole + 1,
        DescRole,
        IconRole,         // symbol name of the design kit
        GrantedRole,
        NoteRole,         // why "Turn on" cannot help here, or ""
        AccessibleNameRole, // "Microphone, on" / "Microphone, off"
    };

    explicit PermissionListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool granted(Row row) const { return rows_[row].granted; }
    void setGranted(Row row, bool granted);
    void setNote(Row row, const QString &note);

private:
    struct Card {
        QString name, desc, icon;
        bool granted = false;
        QString note;
    };
    std::array<Card, 2> rows_;
};
