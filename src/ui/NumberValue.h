#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The number behind a NumberField: keeps `value` within [minimum, maximum], rounded to
// `decimals` places (0 = integer), and converts to and from the text the user edits.
class NumberValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum NOTIFY rangeChanged)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY rangeChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY rangeChanged)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals NOTIFY rangeChanged)
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    Q_PROPERTY(bool atMinimum READ atMinimum NOTIFY valueChanged)
    Q_PROPERTY(bool atMaximum READ atMaximum NOTIFY valueChanged)
    // What the field lets the user type: text that can still become a number in range, e.g. "-"
    // only when negatives are allowed, and at most `decimals` fraction digits.
    Q_PROPERTY(QRegularExpression inputPattern READ inputPattern NOTIFY rangeChanged)

public:
    using QObject::QObject;

    double value() const { return m_value; }
    void setValue(double value);
    double minimum() const { return m_minimum; }
    void setMinimum(double minimum);
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum);
    double step() const { return m_step; }
    void setStep(double step);
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);

    QString text() const;
    bool atMinimum() const { return m_value <= m_minimum; }
    bool atMaximum() const { return m_value >= m_maximum; }
    QRegularExpression inputPattern() const;

    // Moves by `steps` times `step`, staying within the range.
    Q_INVOKABLE void stepBy(int steps);
    // Takes what the user typed; false (value unchanged) when it is not a number.
    Q_INVOKABLE bool commitText(const QString &text);

signals:
    void valueChanged();
    void rangeChanged();

private:
    double normalised(double value) const;
    void refit();

    // What was last asked for, so the value can be re-fitted when the range or the number of
    // places is set after it (QML assigns properties in no fixed order).
    double m_requested = 0;
    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_step = 1;
    int m_decimals = 0;
};
