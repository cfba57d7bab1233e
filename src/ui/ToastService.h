#pragma once

#include "ToastModel.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class QTimer;

// The program's one toast service. From C++: ToastService::instance()->error(text);
// from QML: Toast.success(text). ToastHost.qml shows `model`.
class ToastService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Toast)
    QML_SINGLETON
    Q_PROPERTY(ToastModel *model READ model CONSTANT)

public:
    static constexpr int kMaxVisible = 5;
    static constexpr int kDefaultDurationMs = 3000;
    static constexpr int kErrorDurationMs = 4500;
    // An identical message raised again within this window refreshes the shown toast instead.
    static constexpr int kDedupeWindowMs = 1500;

    // No default argument: Qt 6.4 constructs default-constructible singletons itself and would
    // ignore create(), giving QML a second instance.
    explicit ToastService(QObject *parent);

    static ToastService *instance();
    static ToastService *create(QQmlEngine *, QJSEngine *);

    ToastModel *model() { return &m_model; }

    // Each returns the toast's id, or the id of the identical toast it refreshed.
    // durationMs <= 0 takes the kind's default.
    Q_INVOKABLE int success(const QString &text, int durationMs = 0);
    Q_INVOKABLE int error(const QString &text, int durationMs = 0);
    Q_INVOKABLE int warning(const QString &text, int durationMs = 0);
    Q_INVOKABLE int info(const QString &text, int durationMs = 0);
    // kind is one of "success", "error", "warning", "info"; anything else shows as info.
    Q_INVOKABLE int show(const QString &kind, const QString &text, int durationMs = 0);
    Q_INVOKABLE void dismiss(int id);
    Q_INVOKABLE void clear();

    static int defaultDuration(const QString &kind);
    void setDedupeWindow(int ms) { m_dedupeWindowMs = ms; }

private:
    struct Live {
        QTimer *timer = nullptr;
        QElapsedTimer raised;
    };

    int findIdentical(const QString &kind, const QString &text) const;

    ToastModel m_model;
    QHash<int, Live> m_live;
    int m_nextId = 1;
    int m_dedupeWindowMs = kDedupeWindowMs;
};
