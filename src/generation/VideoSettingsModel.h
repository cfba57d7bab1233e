#pragma once

#include "AiConfig.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What VideoSettingsPanel shows for a configuration: the Seedance panel (resolution, ratio with
// its pixel size, duration slider or fixed duration) or the other models' panel (resolution,
// size fields and presets, seconds), with options from the video model's schema or built in.
class VideoSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The configuration as JSON fields.
    Q_PROPERTY(QVariantMap config READ config WRITE setConfig NOTIFY configChanged)
    /// The Seedance panel applies.
    Q_PROPERTY(bool seedance READ seedance NOTIFY configChanged)

    /// Seedance: resolution options [{value, label}] and the selected one.
    Q_PROPERTY(QVariantList resolutionOptions READ resolutionOptions NOTIFY configChanged)
    Q_PROPERTY(QString currentResolution READ currentResolution NOTIFY configChanged)
    /// Seedance: ratio options [{value, label, detail (pixel size or "adaptive"), w, h}].
    Q_PROPERTY(QVariantList ratioOptions READ ratioOptions NOTIFY configChanged)
    Q_PROPERTY(QString currentRatio READ currentRatio NOTIFY configChanged)
    /// Seedance: the duration when the model offers exactly one, else 0.
    Q_PROPERTY(int fixedDuration READ fixedDuration NOTIFY configChanged)
    Q_PROPERTY(int currentDuration READ currentDuration NOTIFY configChanged)
    Q_PROPERTY(int durationFrom READ durationFrom NOTIFY configChanged)
    Q_PROPERTY(int durationTo READ durationTo NOTIFY configChanged)

    /// Other models: resolution options [{value ("720"), label ("720p")}] and the selected one.
    Q_PROPERTY(QVariantList qualityOptions READ qualityOptions NOTIFY configChanged)
    Q_PROPERTY(QString currentQuality READ currentQuality NOTIFY configChanged)
    /// Other models: the size ("auto" or "<w>x<h>"), its edges and the presets [{value, label,
    /// detail}].
    Q_PROPERTY(QString currentSize READ currentSize NOTIFY configChanged)
    Q_PROPERTY(int sizeWidth READ sizeWidth NOTIFY configChanged)
    Q_PROPERTY(int sizeHeight READ sizeHeight NOTIFY configChanged)
    Q_PROPERTY(QVariantList sizePresets READ sizePresets NOTIFY configChanged)
    /// Other models: seconds options [{value, label}], the largest and the selected one.
    Q_PROPERTY(QVariantList secondsOptions READ secondsOptions NOTIFY configChanged)
    Q_PROPERTY(int maxSeconds READ maxSeconds NOTIFY configChanged)
    Q_PROPERTY(QString currentSeconds READ currentSeconds NOTIFY configChanged)

    /// "720p · 横屏 · 6s", for the canvas button.
    Q_PROPERTY(QString summary READ summary NOTIFY configChanged)

public:
    explicit VideoSettingsModel(QObject *parent = nullptr);

    QVariantMap config() const { return m_configMap; }
    void setConfig(const QVariantMap &config);
    bool seedance() const;

    QVariantList resolutionOptions() const;
    QString currentResolution() const;
    QVariantList ratioOptions() const;
    QString currentRatio() const;
    int fixedDuration() const;
    int currentDuration() const;
    int durationFrom() const;
    int durationTo() const;

    QVariantList qualityOptions() const;
    QString currentQuality() const;
    QString currentSize() const;
    int sizeWidth() const;
    int sizeHeight() const;
    QVariantList sizePresets() const;
    QVariantList secondsOptions() const;
    int maxSeconds() const;
    QString currentSeconds() const;
    QString summary() const;

    /// The size written when an edge was entered: the integer part (the current edge, or 720,
    /// when it is not a number), at least 1; as "<w>x<h>".
    Q_INVOKABLE QString sizeValue(const QString &width, const QString &height) const;

signals:
    void configChanged();
    /// A write the panel makes by itself: the one fixed duration of a model.
    void changeRequested(const QString &field, const QString &value);

private:
    QList<int> durations() const;
    QStringList schemaResolutions() const;

    QVariantMap m_configMap;
    AiConfig m_config;
};
