#pragma once

#include "HotkeyInfo.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Geometry and texts of the keyboard-corner view: two rows of keys of one bottom corner of a
// keyboard with the hotkey lit, the caption above it and the arrow from the caption to the key.
// KeyboardCorner.qml only draws what this computes. All lengths are pixels from the view's
// top-left corner.
class KeyboardCornerLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString hotkey READ hotkey WRITE setHotkey NOTIFY changed)
    Q_PROPERTY(int phase READ phase WRITE setPhase NOTIFY changed)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(qreal gap READ gap WRITE setGap NOTIFY changed)
    Q_PROPERTY(qreal topRoom READ topRoom WRITE setTopRoom NOTIFY changed)

    Q_PROPERTY(QVariantList keys READ keys NOTIFY changed)
    Q_PROPERTY(QRectF litKey READ litKey NOTIFY changed)
    Q_PROPERTY(QString litLabel READ litLabel NOTIFY changed)
    Q_PROPERTY(int litRow READ litRow NOTIFY changed)
    Q_PROPERTY(bool rightSide READ rightSide NOTIFY changed)
    Q_PROPERTY(qreal captionCenterX READ captionCenterX NOTIFY changed)
    Q_PROPERTY(QRectF arrowFrame READ arrowFrame NOTIFY changed)
    Q_PROPERTY(qreal height READ height NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QColor phaseColor READ phaseColor NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)

public:
    // In the order of KeyboardCorner.qml's Phase enumeration.
    enum class Phase { Idle, Listening, Working, Done };
    Q_ENUM(Phase)

    static constexpr double margin = 18;         // left and right of the key block
    static constexpr double rowHeights[2] = {38, 44};
    static constexpr double rowSpacing = 9;
    static constexpr double bottomMargin = 20;
    static constexpr double captionHalfRoom = 84;
    static constexpr double captionY = 24;

    struct Key {
        QString label;   // empty for blank keys
        double units = 1;
        bool center = false;  // letter keys: label centred; others: small label bottom-left
        QRectF rect;
        int row = 0;
        bool lit = false;
    };

    struct Geometry {
        QList<Key> keys;     // row 0, then row 1
        QRectF litKey;
        double litCenterX = 0;      // K
        double captionCenterX = 0;
        QRectF arrowFrame;          // mirrored left to right for the right corner
        double height = 0;
    };

    // The keys of a corner's row, without geometry.
    static QList<Key> rowKeys(HotkeyInfo::Side side, int row);
    // The whole layout for a view `width` wide. The hotkey table only names keys that exist;
    // `gap` must leave every key a positive width.
    static Geometry compute(const HotkeyInfo &hotkey, double width, double gap, double topRoom);
    static QString captionFor(Phase phase);
    static QColor colorFor(Phase phase);
    // "The control key, bottom-left of your keyboard".
    static QString accessibleNameFor(const HotkeyInfo &hotkey);

    explicit KeyboardCornerLayout(QObject *parent = nullptr);

    QString hotkey() const { return hotkeyName_; }
    void setHotkey(const QString &name);
    int phase() const { return int(phase_); }
    void setPhase(int phase);
    qreal width() const { return width_; }
    void setWidth(qreal width);
    qreal gap() const { return gap_; }
    void setGap(qreal gap);
    qreal topRoom() const { return topRoom_; }
    void setTopRoom(qreal topRoom);

    QVariantList keys() const;
    QRectF litKey() const { return geometry_.litKey; }
    QString litLabel() const { return info_.label; }
    int litRow() const { return info_.row; }
    bool rightSide() const { return info_.side == HotkeyInfo::Side::Right; }
    qreal captionCenterX() const { return geometry_.captionCenterX; }
    QRectF arrowFrame() const { return geometry_.arrowFrame; }
    qreal height() const { return geometry_.height; }
    QString caption() const { return captionFor(phase_); }
    QColor phaseColor() const { return colorFor(phase_); }
    QString accessibleName() const { return accessibleNameFor(info_); }

Q_SIGNALS:
    void changed();

private:
    void recompute();

    QString hotkeyName_;
    HotkeyInfo info_;
    Phase phase_ = Phase::Idle;
    qreal width_ = 0;
    qreal gap_ = 6;
    qreal topRoom_ = 64;
    Geometry geometry_;
};
