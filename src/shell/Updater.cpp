#include "Updater.h"

#include "ShellTexts.h"

#include <QTimer>

Updater::Updater(UpdaterSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings)) {}

void Updater::check(QObject *context, std::function<void(Result<std::optional<UpdateInfo>>)> done) {
    QTimer::singleShot(0, context, [done = std::move(done)] {
        done(Result<std::optional<UpdateInfo>>::success(std::nullopt));
    });
}

void Updater::downloadAndInstall(QObject *context, std::function<void(Result<void>)> done) {
    QTimer::singleShot(0, context, [done = std::move(done)] {
        done(Result<void>::failure(ShellTexts::noUpdate()));
    });
}
