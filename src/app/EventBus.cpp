/*
 * Passes a named event and its payload from one program-wide bus to whatever is connected to
 * raised, without checking the name or storing the event.
 */
#include "EventBus.h"

#include <QJSEngine>

EventBus *EventBus::instance() {
    static EventBus bus;
    return &bus;
}

EventBus *EventBus::create(QQmlEngine *, QJSEngine *) {
    EventBus *bus = instance();
    QJSEngine::setObjectOwnership(bus, QJSEngine::CppOwnership);
    return bus;
}

void EventBus::raise(const QString &name, const QVariant &payload) {
    emit raised(name, payload);
}
