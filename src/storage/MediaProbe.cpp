/*
 * Loads media into a throwaway player and reports whatever is known once it has loaded, failed or
 * run out of time.
 */
#include "MediaProbe.h"

#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>

void PlayerMediaProbe::probe(const QString &address, QObject *context,
                             std::function<void(Metadata)> done) {
    auto *player = new QMediaPlayer;
    // Shared by the copies of `finish` held by both signals and the timer, so only the first to
    // fire answers. It is set before stop(), which can itself change the status.
    auto settled = std::make_shared<bool>(false);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto finish = [player, settled, guard, hasContext, done = std::move(done)] {
        if (*settled)
            return;
        *settled = true;
        Metadata metadata;
        const qint64 duration = player->duration();
        // A duration of 0 means unknown and leaves the field empty.
        if (duration > 0)
            metadata.durationMs = duration;
        const QSize size = player->metaData().value(QMediaMetaData::Resolution).toSize();
        if (size.isValid() && !size.isEmpty())
            metadata.size = size;
        player->stop();
        player->deleteLater();
        if (!hasContext || guard)
            done(metadata);
    };
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player,
                     [finish](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::LoadedMedia ||
                             status == QMediaPlayer::InvalidMedia ||
                             status == QMediaPlayer::BufferedMedia)
                             finish();
                     });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [finish] { finish(); });
    QTimer::singleShot(m_timeoutMs, player, finish);
    // Comes last, so that the handlers are connected before loading can signal anything.
    player->setSource(QUrl(address));
}
