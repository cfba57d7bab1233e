#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>

class CanvasStore;

// The miniatures on the board list's cards: drawn off the UI thread from the stored boards (the
// UI thread only shares the stored node list and looks up picture files), kept per board and
// drawn again only when the board's update time, the size or the theme changes.
class BoardPreviews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("由 CanvasListController 提供")

public:
    explicit BoardPreviews(CanvasStore *store, QObject *parent = nullptr);
    ~BoardPreviews() override;

    /// The latest image of a board at `size` pixels: the current one when ready, else the
    /// previous one (or none) while the current one is drawn; `rendered` follows.
    QImage image(const QString &projectId, QSize size, bool dark);
    /// True when the image of the board's current state at this size and theme is ready.
    bool isCurrent(const QString &projectId, QSize size, bool dark) const;
    /// Waits for the drawings in progress (tests and shutdown).
    void waitForDone();

signals:
    void rendered(const QString &projectId);
    /// The stored boards changed: shown previews check whether theirs is still current.
    void boardsChanged();

private:
    struct Entry {
        QString version;
        QImage image;
        bool pending = false;
    };
    static QString versionOf(const QString &updatedAt, QSize size, bool dark);
    void onProjectsChanged();

    QPointer<CanvasStore> m_store;
    QHash<QString, Entry> m_entries;
    QThreadPool m_pool;
};

// A card's miniature of its board, painted from BoardPreviews at the item's size.
class BoardPreviewItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(BoardPreviews *previews READ previews WRITE setPreviews NOTIFY previewsChanged)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    /// True once the image of the board's current state is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit BoardPreviewItem(QQuickItem *parent = nullptr);

    BoardPreviews *previews() const { return m_previews; }
    void setPreviews(BoardPreviews *previews);
    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &id);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool ready() const { return m_ready; }

    void paint(QPainter *painter) override;

signals:
    void previewsChanged();
    void projectIdChanged();
    void darkChanged();
    void readyChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void refresh();
    QSize pixelSize() const;

    QPointer<BoardPreviews> m_previews;
    QMetaObject::Connection m_renderedConnection;
    QMetaObject::Connection m_boardsConnection;
    QString m_projectId;
    bool m_dark = false;
    bool m_ready = false;
    QImage m_image;
};
