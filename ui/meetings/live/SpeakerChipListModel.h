#pragma once

#include "MeetingTypes.h"

#include <QAbstractListModel>
#include <QMap>

#include <vector>

// The speaker chips of the live transcript's header: the distinct speakers of the segments in
// order of first appearance, each under its custom name or its label. Rows are added as new
// speakers are heard and changed in place when renamed. Main thread only.
class SpeakerChipListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SpeakerIdRole = Qt::UserRole + 1,
        NameRole,
        InitialRole,
        TintRole,
    };

    explicit SpeakerChipListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(speakers_.size()); }
    void sync(const std::vector<Speaker> &speakers, const QMap<qint64, QString> &speakerNames);

signals:
    void countChanged();

private:
    struct Chip {
        Speaker speaker;
        QString name;
    };
    std::vector<Chip> speakers_;
};
