#pragma once

#include "ProfileOptions.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The chips of one section of the profile editor: every option with whether it is selected.
// The selection may hold identifiers no chip shows (stored under an earlier profession); they
// stay selected. Main thread only.
class ProfileChipListModel final : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by ProfileEditorViewModel")

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SelectedRole };
    Q_ENUM(Role)

    ProfileChipListModel(QList<ProfileOptions::Option> options, const QStringList &selected, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void toggle(int row);

    // The selection in the options' order, then the identifiers no chip shows in their
    // stored order.
    QStringList selection() const;

private:
    QList<ProfileOptions::Option> options_;
    QStringList selected_;
};
