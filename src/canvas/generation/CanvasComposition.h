#pragma once

#include "ComposerValue.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;
class QQuickTextDocument;
class QTextCursor;

Q_MOC_INCLUDE("CanvasEditor.h")
Q_MOC_INCLUDE(<QQuickTextDocument>)

// What the board's composition views read: the inputs and references of a node, its counters,
// the badges, and the composer's value. The composer edits a text document in which every chip
// is one inline picture that carries its node id, so the caret steps over a chip and Backspace
// or Delete beside it removes it whole; its value is written back as text with "@[node:<id>]".
class CanvasComposition : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The editor whose board is read.
    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    /// The node whose candidates the badges show in blue ("" for none).
    Q_PROPERTY(QString focusNodeId READ focusNodeId NOTIFY compositionChanged)
    /// Counts every change of the board, so panels placed beside a node can follow it.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit CanvasComposition(QObject *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    QString focusNodeId() const;
    int revision() const { return m_revision; }

    /// {text, image, video, audio}: the node's inputs by kind.
    Q_INVOKABLE QVariantMap counters(const QString &nodeId) const;
    /// The node's inputs, each {nodeId, kind, kindLabel ("图片1"), title, text, previewUrl}.
    Q_INVOKABLE QVariantList inputs(const QString &nodeId) const;
    /// The node's active references, each {id, nodeId, kind, label, title, previewUrl, text,
    /// active}.
    Q_INVOKABLE QVariantList mentionReferences(const QString &nodeId) const;
    Q_INVOKABLE QString badgeLabel(const QString &nodeId) const;
    Q_INVOKABLE bool badgeActive(const QString &nodeId) const;
    /// A configuration node has a non-blank composer text (else prompt) or some input.
    Q_INVOKABLE bool canGenerate(const QString &nodeId) const;

    /// The composer value of `nodeId` as segments {chip, text, nodeId, kind, kindLabel, title,
    /// previewUrl}; chips of nodes that are no longer inputs are left out.
    Q_INVOKABLE QVariantList composerSegments(const QString &nodeId, const QString &value) const;
    /// Segments ({chip, text, nodeId}) written back as a value.
    Q_INVOKABLE QString composerValue(const QString &nodeId, const QVariantList &segments) const;
    /// {open, start, query}: the "@" query ending at `caret`.
    Q_INVOKABLE QVariantMap suggestionQuery(const QString &text, int caret) const;
    /// The inputs of `nodeId` whose kind label, title and text contain `query`.
    Q_INVOKABLE QVariantList suggestions(const QString &nodeId, const QString &query) const;
    /// The references (as given by mentionReferences()) whose label, title, kind and text
    /// contain `query`.
    Q_INVOKABLE QVariantList filterReferences(const QVariantList &references,
                                              const QString &query) const;
    /// Writes a metadata text field of a node (composerContent, prompt, draftPrompt).
    Q_INVOKABLE void setNodeText(const QString &nodeId, const QString &field, const QString &value);
    Q_INVOKABLE QString nodeText(const QString &nodeId, const QString &field) const;
    /// The node's stored type ("" when it is not on the board).
    Q_INVOKABLE QString nodeType(const QString &nodeId) const;
    /// The node's box in world units (empty when it is not on the board).
    Q_INVOKABLE QRectF nodeBox(const QString &nodeId) const;

    /// Fills a composer's document from the stored value; `style` gives {text, chip, chipText,
    /// fontFamily, pixelSize, devicePixelRatio}.
    Q_INVOKABLE void loadComposer(QQuickTextDocument *document, const QString &nodeId,
                                  const QString &value, const QVariantMap &style);
    /// The value of a composer's document.
    Q_INVOKABLE QString composerDocumentValue(QQuickTextDocument *document,
                                              const QString &nodeId) const;
    /// The document's text with each chip as U+FFFC, positions as the caret counts them.
    Q_INVOKABLE QString composerPlainText(QQuickTextDocument *document) const;
    /// Replaces [from, to) with a chip for `inputId` and a space; returns the caret after it.
    Q_INVOKABLE int insertChip(QQuickTextDocument *document, const QString &nodeId, int from,
                               int to, const QString &inputId, const QVariantMap &style);
    /// The input id of the chip at `position`, else "".
    Q_INVOKABLE QString chipAt(QQuickTextDocument *document, int position) const;

signals:
    void editorChanged();
    /// The board's graph, its material or the focus node changed.
    void compositionChanged();
    void revisionChanged();

private:
    QSet<QString> inputIdSet(const QString &nodeId) const;
    QVariantMap inputEntry(const QString &inputId, const QString &kindLabel) const;
    QImage chipImage(const QString &inputId, const QString &kindLabel, const QVariantMap &style);
    void insertChipAt(QTextCursor &cursor, const QString &inputId, const QString &kindLabel,
                      const QVariantMap &style);
    QHash<QString, QString> kindLabels(const QString &nodeId) const;

    QPointer<CanvasEditor> m_editor;
    QList<QMetaObject::Connection> m_connections;
    int m_revision = 0;
};
