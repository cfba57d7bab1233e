#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What ImageSettingsPanel shows for a configuration: the option lists (the image model's schema,
// else the built-in ones), the current choices and the custom size rule.
class ImageSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The configuration as JSON fields (ConfigStore.config, or a node's overlay).
    Q_PROPERTY(QVariantMap config READ config WRITE setConfig NOTIFY configChanged)
    /// The largest number of images the count slider offers.
    Q_PROPERTY(int maxImages READ maxImages WRITE setMaxImages NOTIFY configChanged)
    /// Quality options [{value, label}].
    Q_PROPERTY(QVariantList qualityOptions READ qualityOptions NOTIFY configChanged)
    /// Resolution options [{value, label}].
    Q_PROPERTY(QVariantList resolutionOptions READ resolutionOptions NOTIFY configChanged)
    /// Ratio options [{value, label, shape ("square", "landscape", "portrait")}].
    Q_PROPERTY(QVariantList ratioOptions READ ratioOptions NOTIFY configChanged)
    /// Output format options [{value, label}].
    Q_PROPERTY(QVariantList formatOptions READ formatOptions NOTIFY configChanged)
    Q_PROPERTY(QString currentQuality READ currentQuality NOTIFY configChanged)
    Q_PROPERTY(QString currentResolution READ currentResolution NOTIFY configChanged)
    /// The ratio equal to `size`, else the first.
    Q_PROPERTY(QString currentRatio READ currentRatio NOTIFY configChanged)
    Q_PROPERTY(QString currentFormat READ currentFormat NOTIFY configChanged)
    /// True while `size` is an explicit "<w>x<h>".
    Q_PROPERTY(bool customSize READ customSize NOTIFY configChanged)
    /// The width and height shown: the explicit size, else the selected ratio's pixel size.
    Q_PROPERTY(int shownWidth READ shownWidth NOTIFY configChanged)
    Q_PROPERTY(int shownHeight READ shownHeight NOTIFY configChanged)
    Q_PROPERTY(int count READ count NOTIFY configChanged)
    /// "自动 · 1:1 · 1 张", for the canvas button.
    Q_PROPERTY(QString summary READ summary NOTIFY configChanged)

public:
    explicit ImageSettingsModel(QObject *parent = nullptr);

    QVariantMap config() const { return m_config; }
    void setConfig(const QVariantMap &config);
    int maxImages() const { return m_maxImages; }
    void setMaxImages(int maxImages);

    QVariantList qualityOptions() const;
    QVariantList resolutionOptions() const;
    QVariantList ratioOptions() const;
    QVariantList formatOptions() const;
    QString currentQuality() const;
    QString currentResolution() const;
    QString currentRatio() const;
    QString currentFormat() const;
    bool customSize() const;
    int shownWidth() const;
    int shownHeight() const;
    int count() const;
    QString summary() const;

    /// The size written when an edge was entered: the integer part of each entry (the shown
    /// edge, or 1024, when it is not a number), at least 1, rounded up to a multiple of 16
    /// when `alignTo16`; as "<w>x<h>".
    Q_INVOKABLE QString customSizeValue(const QString &width, const QString &height,
                                        bool alignTo16) const;

signals:
    void configChanged();

private:
    QString text(const char *field) const;
    QStringList schemaList(const char *field) const;
    QSize shownSize() const;

    QVariantMap m_config;
    int m_maxImages = 10;
};
