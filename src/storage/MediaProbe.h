#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

// Reads the playing time (and for video the frame size) of media at a display address.
class MediaProbe {
public:
    struct Metadata {
        std::optional<QSize> size;
        std::optional<qint64> durationMs;
    };
    virtual ~MediaProbe() = default;
    /// `done` runs once on the UI thread, also when loading fails (then with nothing known).
    virtual void probe(const QString &address, QObject *context,
                       std::function<void(Metadata)> done) = 0;
};

// The probe that asks a Qt Multimedia player for the media's metadata. A file that never
// answers counts as failed after `timeoutMs`.
class PlayerMediaProbe : public MediaProbe {
public:
    explicit PlayerMediaProbe(int timeoutMs = 15000)
        : m_timeoutMs(timeoutMs) {}
    void probe(const QString &address, QObject *context,
               std::function<void(Metadata)> done) override;

private:
    int m_timeoutMs;
};
