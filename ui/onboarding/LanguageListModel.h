#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The 19 dictation languages of the language step, filtered by a search text: an entry shows
// when its English or own name contains the text (trimmed of spaces and tabs, lower-cased) as a
// plain substring; an empty text shows every entry. A new filter removes and inserts rows (the
// rows that stay keep their items), never resets. Main thread only.
class LanguageListModel final : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by LanguageStepViewModel")

public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, NativeRole, BadgeRole };

    struct Language
    {
        QString id;     // the code stored as the dictation language
        QString label;  // English name
        QString native; // its own name
        QString badge;  // the tile's short text
    };
    static const QList<Language> &all();
    // The entries that `query` shows, in table order.
    static QList<Language> matching(const QString &query);

    explicit LanguageListModel(QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setQuery(const QString &query);
    // The row that shows the language `id`; -1 when the search hides it or no card has it.
    Q_INVOKABLE int rowOf(const QString &id) const;

private:
    QList<int> shown_; // indexes into all(), ascending
};
