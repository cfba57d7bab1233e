#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class PictureLevels;

// What a node draws its picture from. For a picture: the smallest level of the picture that is
// sharp at the size it is shown at (PictureLevels::levelFor), the picture itself above that;
// while a level is being made, or for a picture without levels, the picture itself decoded at
// the size needed. For a video (`poster`): its poster frame, or nothing.
class PictureLevelSource : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The picture's or video's display address.
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    /// The longer side of the picture on screen, in device pixels.
    Q_PROPERTY(double pixels READ pixels WRITE setPixels NOTIFY pixelsChanged)
    Q_PROPERTY(bool poster READ poster WRITE setPoster NOTIFY posterChanged)
    /// The address to draw from ("" for none).
    Q_PROPERTY(QString source READ source NOTIFY sourceChanged)
    /// The width to decode `source` at, never above the picture's own; 0 for its own size.
    Q_PROPERTY(int decodeWidth READ decodeWidth NOTIFY sourceChanged)
    /// Whether `source` decodes no larger than the medium copy: light enough to keep drawing
    /// while the next source loads.
    Q_PROPERTY(bool smallDecode READ smallDecode NOTIFY sourceChanged)

public:
    explicit PictureLevelSource(QObject *parent = nullptr);

    /// The copies to draw from; by default storeLevels().
    void setLevels(PictureLevels *levels);
    /// The copies of the canvas store's media store, or none without a store.
    static PictureLevels *storeLevels();

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    double pixels() const { return m_pixels; }
    void setPixels(double pixels);
    bool poster() const { return m_poster; }
    void setPoster(bool poster);
    QString source() const { return m_source; }
    int decodeWidth() const { return m_decodeWidth; }
    bool smallDecode() const;

    /// `source` did not load: a copy is made again and the picture itself is drawn meanwhile.
    Q_INVOKABLE void failed();

signals:
    void addressChanged();
    void pixelsChanged();
    void posterChanged();
    void sourceChanged();

private:
    void choose();

    QPointer<PictureLevels> m_levels;
    QMetaObject::Connection m_levelsChanged;
    QString m_address;
    double m_pixels = 0;
    bool m_poster = false;
    QString m_source;
    int m_decodeWidth = 0;
    /// Copies that did not load here: the picture itself is drawn instead.
    QStringList m_failed;
};
