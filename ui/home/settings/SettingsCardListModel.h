#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QUrl>

// The cards of the shown section, as the page's column reads them: roles `source` (the card's
// QML file) and `card` (its view model, or null). Owned by SettingsTab, which fills it.
class SettingsCardListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { SourceRole = Qt::UserRole + 1, CardRole };

    struct Row
    {
        QUrl source;
        QObject *card = nullptr; // a child of the list
    };

    explicit SettingsCardListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces every row (a section change builds the section anew); the old cards' models
    // are deleted once the views have let them go (a model several cards share, once).
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return rows_; }

private:
    QList<Row> rows_;
};
