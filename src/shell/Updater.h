#pragma once

#include "AppConfig.h"
#include "Result.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct UpdateInfo {
    QString version;
    QString notes;
    QString publishedAt;
};

// Looks for a newer release and installs it. Releases are not published yet, so a check
// finds nothing and an install has nothing to install; no request is made.
class Updater : public QObject {
    Q_OBJECT
public:
    explicit Updater(UpdaterSettings settings, QObject *parent = nullptr);

    const UpdaterSettings &settings() const { return m_settings; }

    // Both answer on context's thread after the call returned.
    void check(QObject *context, std::function<void(Result<std::optional<UpdateInfo>>)> done);
    void downloadAndInstall(QObject *context, std::function<void(Result<void>)> done);

private:
    UpdaterSettings m_settings;
};
