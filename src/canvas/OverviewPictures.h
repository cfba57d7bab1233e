#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QThreadPool>
#include <optional>

class PictureLevels;

// The pictures the overview draws: each picture's smallest level, read off the UI thread and
// scaled into a cell of a shared page (as tall as its pictures need, at most 1024 pixels), so
// thousands of pictures draw as one textured mesh per page. Pictures arrive over several frames:
// placeArrived() moves a few into the pages at a time.
class OverviewPictures : public QObject {
    Q_OBJECT
public:
    static constexpr int PageSide = 1024;
    /// A cell's picture area; each cell keeps a border of Padding pixels so neighbours do not
    /// bleed into each other when the page is drawn small.
    static constexpr int CellSide = 64;
    static constexpr int Padding = 2;
    static constexpr int CellsPerRow = PageSide / (CellSide + 2 * Padding);
    /// Rows a page grows by: it is only as tall as its pictures need.
    static constexpr int GrowRows = 2;

    struct Place {
        int page = 0;
        /// Where the picture lies in its page, in pixels.
        QRectF source;
    };

    explicit OverviewPictures(QObject *parent = nullptr);
    ~OverviewPictures() override;

    void setLevels(PictureLevels *levels);

    /// Asks for the pictures at these display addresses; each one whose level can be read
    /// arrives later (see `arrived`). Addresses asked for before are not asked again.
    void want(const QStringList &addresses);
    /// Where a placed picture is drawn from.
    std::optional<Place> place(const QString &address) const {
        const auto found = m_places.constFind(address);
        return found == m_places.constEnd() ? std::nullopt : std::optional<Place>(*found);
    }
    const QList<QImage> &pages() const { return m_pages; }
    /// Changes each time pictures are placed on page `page`.
    int pageVersion(int page) const { return m_versions.value(page); }
    /// Moves up to `count` arrived pictures into the pages; true when any was placed.
    bool placeArrived(int count);
    bool hasArrivals() const { return !m_arrived.isEmpty(); }
    /// Forgets every picture and page (the overview was left); pictures asked for again are read
    /// again.
    void release();
    /// Blocks until the pictures asked for so far have been read (tests).
    void waitForReads();

    /// A picture's area in a node box: the whole box when stretched, else letter-boxed.
    static QRectF pictureRect(const QRectF &box, QSizeF pictureSize, bool stretch);

signals:
    /// Pictures are waiting to be placed.
    void arrived();

private:
    void request(const QString &address);
    void retryWaiting();

    QPointer<PictureLevels> m_levels;
    QMetaObject::Connection m_levelsChanged;
    /// Asked for, level not ready yet.
    QSet<QString> m_waiting;
    /// Being read, arrived or placed: never asked again.
    QSet<QString> m_taken;
    QList<std::pair<QString, QImage>> m_arrived;
    QHash<QString, Place> m_places;
    QList<QImage> m_pages;
    QHash<int, int> m_versions;
    int m_cells = 0;
    /// Counts releases: reads started before one are dropped.
    int m_generation = 0;
    QThreadPool m_pool;
};
