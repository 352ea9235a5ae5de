#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The passage the voice-profile step asks the user to read, as the card shows it: a window of
// at most four lines from the line just read (lines start..start+3, start = max(current − 1, 0)),
// each with whether it is the current line or already read. Moving the current line moves the
// window by removing and inserting rows. Main thread only.
class PassageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by VoiceProfileStepViewModel")

public:
    enum Role { TextRole = Qt::UserRole + 1, OffsetRole, IsCurrentRole, IsPastRole };

    static const QStringList &passage(); // the 20 lines
    static constexpr int windowSize = 4;

    explicit PassageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int current() const { return current_; }
    void setCurrent(int index); // 0 … 19
    // The passage indexes shown, first to last.
    int firstShown() const { return start_; }
    int lastShown() const { return end_ - 1; }

private:
    static int startFor(int current);
    static int endFor(int current);
    int current_ = 0;
    int start_ = 0;
    int end_ = windowSize;
};
