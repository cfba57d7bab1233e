#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The look of a membership level for `MembershipBadge`: its name and the colours of its tier,
// amber with a crown from level 3, purple for level 2, sky blue otherwise (also when the level
// number is missing).
class MembershipTier : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The user record's `membershipLevel`: {name, level, icon}, or nothing.
    Q_PROPERTY(QVariant level READ level WRITE setLevel NOTIFY changed)
    /// False when there is no level: the badge shows nothing.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    /// The level number; 1 when missing.
    Q_PROPERTY(int levelNo READ levelNo NOTIFY changed)
    Q_PROPERTY(QColor gradientFrom READ gradientFrom NOTIFY changed)
    Q_PROPERTY(QColor gradientTo READ gradientTo NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    /// A crown goes before the name.
    Q_PROPERTY(bool crown READ crown NOTIFY changed)

public:
    using QObject::QObject;

    QVariant level() const { return m_level; }
    void setLevel(const QVariant &level);
    bool shown() const { return m_shown; }
    QString name() const { return m_name; }
    int levelNo() const { return m_levelNo; }
    QColor gradientFrom() const;
    QColor gradientTo() const;
    QColor outline() const;
    bool crown() const { return m_levelNo >= 3; }

signals:
    void changed();

private:
    QVariant m_level;
    bool m_shown = false;
    QString m_name;
    int m_levelNo = 1;
};
