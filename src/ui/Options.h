#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Lookups over the option lists ([{value, label}, ...]) that Select and SegmentedChoice take.
class Options : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default argument: Qt 6.4 constructs default-constructible singletons itself and would
    // ignore create(), giving QML a second instance.
    explicit Options(QObject *parent)
        : QObject(parent) {}
    static Options *create(QQmlEngine *, QJSEngine *);

    // Index of the option whose value equals `value`, -1 when none does.
    Q_INVOKABLE static int indexOf(const QVariantList &options, const QVariant &value);
    // Label of the option holding `value`, empty when none does.
    Q_INVOKABLE static QString labelOf(const QVariantList &options, const QVariant &value);
    // Value `delta` places after `value`, clamped to the list; the first option's value when
    // `value` is not in the list; invalid for an empty list.
    Q_INVOKABLE static QVariant step(const QVariantList &options, const QVariant &value, int delta);
};
