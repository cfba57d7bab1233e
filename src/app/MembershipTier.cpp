/*
 * Turns a membership record into the name, level number and tier colours of a badge. setLevel()
 * unwraps the value, reads it once and announces the result with one signal; the colour getters
 * then depend only on the stored number.
 */
#include "MembershipTier.h"

#include "JsonRead.h"

#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>

void MembershipTier::setLevel(const QVariant &level) {
    if (level == m_level)
        return;
    m_level = level;
    // From QML an object arrives wrapped as a script value.
    const QVariant plain = level.metaType() == QMetaType::fromType<QJSValue>()
                               ? level.value<QJSValue>().toVariant()
                               : level;
    const QJsonValue value = QJsonValue::fromVariant(plain);
    // Anything but an object becomes an empty one here, so both lookups find undefined and the
    // number falls back to 1.
    const QJsonObject object = value.toObject();
    m_name = JsonRead::text(object.value(QLatin1String("name")));
    m_shown = !m_name.isEmpty();
    const QJsonValue number = object.value(QLatin1String("level"));
    m_levelNo = number.isUndefined() || number.isNull() ? 1 : int(JsonRead::number(number, 1));
    emit changed();
}

QColor MembershipTier::gradientFrom() const {
    // Level 5 lands here too; 0 or a negative number falls through to the last colour.
    if (m_levelNo >= 3)
        return QColor(0xa7, 0x68, 0x0a);
    if (m_levelNo == 2)
        return QColor(0x85, 0x56, 0xf6);
    return QColor(0x0e, 0x7b, 0xbf);
}

QColor MembershipTier::gradientTo() const {
    if (m_levelNo >= 3)
        return QColor(0xc6, 0x52, 0x06);
    if (m_levelNo == 2)
        return QColor(0x9f, 0x43, 0xf7);
    return QColor(0x11, 0x80, 0x9a);
}

QColor MembershipTier::outline() const {
    if (m_levelNo >= 3)
        return QColor(245, 158, 11, 128);
    if (m_levelNo == 2)
        return QColor(139, 92, 246, 128);
    return QColor(14, 165, 233, 128);
}
