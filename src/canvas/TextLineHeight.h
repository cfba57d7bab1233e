#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QTextDocument;

// Gives a TextEdit the fixed line height a Text item shows with lineHeightMode FixedHeight, so
// text edited in place sits exactly where it was drawn. Every block of the edit's document gets
// the height, again after each change that adds blocks.
class TextLineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The TextEdit (or TextArea) whose document is formatted.
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    /// Line height in pixels; 0 leaves the document alone.
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)

public:
    using QObject::QObject;

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    double lineHeight() const { return m_lineHeight; }
    void setLineHeight(double lineHeight);

signals:
    void targetChanged();
    void lineHeightChanged();

private:
    void apply();

    QPointer<QQuickItem> m_target;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_changes;
    double m_lineHeight = 0;
    bool m_applying = false;
};
