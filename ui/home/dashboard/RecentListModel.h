/*
 * Declares a flat, read-only list model whose rows hold finished display text. Rows enter through
 * setRows(), and count() gives QML a bindable size with its own change signal, which rowCount()
 * lacks.
 */
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The newest dictations of the Recent card, at most four: the time column and the preview.
class RecentListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by DashboardViewModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Starts above Qt::UserRole so that these roles can't collide with Qt's own, such as
    // Qt::DisplayRole.
    enum Role { TimeTextRole = Qt::UserRole + 1, PreviewRole };

    struct Row {
        QString timeText;
        QString preview;
    };

    explicit RecentListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(std::vector<Row> rows);
    int count() const { return int(rows_.size()); }

signals:
    void countChanged();

private:
    std::vector<Row> rows_;
};
