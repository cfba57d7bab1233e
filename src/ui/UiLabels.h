#pragma once

#include "UiTexts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The labels of the shared controls that several views show (and the record values views compare
// with), handed to QML from the one place the module keeps its texts.
class UiLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString close READ close CONSTANT)
    Q_PROPERTY(QString loading READ loading CONSTANT)
    Q_PROPERTY(QString cancel READ cancel CONSTANT)

public:
    using QObject::QObject;

    QString close() const { return UiTexts::close(); }
    QString loading() const { return UiTexts::loading(); }
    QString cancel() const { return UiTexts::cancel(); }
};
