/*
 * Keeps a requested number apart from the fitted one that is shown. Each change of value, range or
 * decimals runs the request through rounding and clamping again, so properties may be set in any
 * order. Steps and typed text instead make the fitted result the new request.
 */
#include "NumberValue.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

// Rounds first and clamps second, so a bound wins even if it has more places: with 0 decimals and
// a maximum of 2.5, 2.7 rounds to 3 and ends at 2.5. The inner max keeps the bounds in the order
// std::clamp requires; while minimum exceeds maximum, the result is minimum.
double NumberValue::normalised(double value) const {
    const double scale = std::pow(10.0, m_decimals);
    const double rounded = std::round(value * scale) / scale;
    return std::clamp(rounded, m_minimum, std::max(m_minimum, m_maximum));
}

void NumberValue::setValue(double value) {
    m_requested = value;
    refit();
}

void NumberValue::refit() {
    const double v = normalised(m_requested);
    if (v == m_value)
        return;
    m_value = v;
    emit valueChanged();
}

void NumberValue::setMinimum(double minimum) {
    if (minimum == m_minimum)
        return;
    m_minimum = minimum;
    emit rangeChanged();
    refit();
}

void NumberValue::setMaximum(double maximum) {
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    emit rangeChanged();
    refit();
}

void NumberValue::setStep(double step) {
    if (step == m_step || step <= 0)
        return;
    m_step = step;
    emit rangeChanged();
}

void NumberValue::setDecimals(int decimals) {
    decimals = std::clamp(decimals, 0, 6);
    if (decimals == m_decimals)
        return;
    m_decimals = decimals;
    emit rangeChanged();
    refit();
    // The text depends on the decimals even when the number stays the same: 5 goes from "5" to
    // "5.00".
    emit valueChanged();
}

QString NumberValue::text() const {
    return QString::number(m_value, 'f', m_decimals);
}

void NumberValue::stepBy(int steps) {
    setValue(m_value + steps * m_step);
    // Drops the overshoot. From 99 with step 5 and maximum 100 the request was 104; without this
    // line, raising the maximum later would move the value to 104.
    m_requested = m_value;
}

bool NumberValue::commitText(const QString &text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return false;
    const double before = m_value;
    setValue(v);
    m_requested = m_value;
    // Re-announce even if clamping landed on the old value, so the field shows the clamped text.
    if (m_value == before)
        emit valueChanged();
    return true;
}

QRegularExpression NumberValue::inputPattern() const {
    const bool negativeAllowed = m_minimum < 0;
    const QString sign = negativeAllowed ? QStringLiteral("-?") : QString();
    const QString fraction =
        m_decimals > 0 ? QStringLiteral("(\\.\\d{0,%1})?").arg(m_decimals) : QString();
    return QRegularExpression(QStringLiteral("^%1\\d*%2$").arg(sign, fraction));
}
