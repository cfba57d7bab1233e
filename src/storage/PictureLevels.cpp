/*
 * Maps display addresses back to blob keys and hands out addresses of their smaller copies,
 * keeping a state per key. An unseen key is sent to start(), which queues make() on the pool; its
 * answer comes back through a future watcher, sets the state and emits changed(), after which
 * asking again yields an address. The stores' written and removed signals lead to forget(), which
 * drops what was known and, after a write, starts over. The hashes are touched only on this
 * object's side, while the worker gets its inputs by value and shares just the m_queued counter.
 */
#include "PictureLevels.h"

#include "BlobPreviews.h"
#include "BlobStore.h"
#include "FreeMemory.h"
#include "StorageKey.h"
#include "VideoFrames.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// The media store also accepts keys with other prefixes; only these get a poster.
const QString VideoPrefix = QStringLiteral("video");
}

PictureLevels::PictureLevels(BlobStore *pictures, BlobStore *media, QObject *parent)
    : QObject(parent)
    , m_pictures(pictures)
    , m_media(media) {
    // With a single thread, a forced remake runs after an earlier job for the same blob, so two
    // jobs never write the same copies at once.
    m_pool.setMaxThreadCount(1);
    m_pool.setThreadPriority(QThread::LowPriority);
    m_pool.setObjectName(QStringLiteral("yunque-blob-previews"));
    for (BlobStore *store : {m_pictures, m_media}) {
        connect(store, &BlobStore::written, this,
                [this](const QString &key) { forget(key, true); });
        connect(store, &BlobStore::removed, this,
                [this](const QString &key) { forget(key, false); });
    }
}

PictureLevels::~PictureLevels() {
    // Queued jobs count down m_queued through this object, so they must end before its members go.
    m_pool.waitForDone();
}

int PictureLevels::levelFor(double pixels) {
    // Written as a negation so that NaN also yields 0. With levels of 128 and 512, 128 gives 128,
    // 129 gives 512 and 513 gives 0.
    if (!(pixels <= BlobPreviews::MediumSide))
        return 0;
    return pixels <= BlobPreviews::SmallSide ? BlobPreviews::SmallSide : BlobPreviews::MediumSide;
}

BlobStore *PictureLevels::storeOf(const QString &key) const {
    if (m_pictures->accepts(key))
        return m_pictures;
    if (m_media->accepts(key) && key.startsWith(VideoPrefix + QLatin1Char(':')))
        return m_media;
    return nullptr;
}

QString PictureLevels::keyOf(const QString &address) const {
    if (address.isEmpty())
        return {};
    const QString key = m_pictures->keyForAddress(address);
    return key.isEmpty() ? m_media->keyForAddress(address) : key;
}

QString PictureLevels::copyAddress(const QString &key, const QString &copyPath) {
    const auto state = m_states.constFind(key);
    // Only a key without a state starts a job. One in state None stays empty without another try
    // until its blob is written again.
    if (state == m_states.constEnd()) {
        start(key, false);
        return {};
    }
    if (*state != State::Ready)
        return {};
    QUrl url = QUrl::fromLocalFile(copyPath);
    // The same address after a replacement would show the old copy from the picture cache.
    if (const int generation = m_generations.value(key); generation > 0)
        url.setQuery(QStringLiteral("v=%1").arg(generation));
    return url.toString();
}

QString PictureLevels::levelAddress(const QString &address, int side) {
    const QString key = m_pictures->keyForAddress(address);
    // Refuses other sides too, such as the 0 that levelFor returns for the picture itself.
    if (key.isEmpty() || (side != BlobPreviews::SmallSide && side != BlobPreviews::MediumSide))
        return {};
    const auto kind =
        side == BlobPreviews::SmallSide ? BlobPreviews::Kind::Small : BlobPreviews::Kind::Medium;
    return copyAddress(key, BlobPreviews::path(m_pictures->filePath(key), kind));
}

QString PictureLevels::posterAddress(const QString &address) {
    const QString key = m_media->keyForAddress(address);
    if (key.isEmpty() || !storeOf(key))
        return {};
    return copyAddress(key, BlobPreviews::path(m_media->filePath(key), BlobPreviews::Kind::Poster));
}

QSize PictureLevels::pictureSize(const QString &address) const {
    const QString key = m_pictures->keyForAddress(address);
    return key.isEmpty() ? QSize() : m_sizes.value(key);
}

bool PictureLevels::hasNone(const QString &address) const {
    const QString key = keyOf(address);
    // A key not asked for yet counts as Working, so the answer is false until a job has really
    // failed.
    return key.isEmpty() || !storeOf(key) || m_states.value(key, State::Working) == State::None;
}

void PictureLevels::prepare(const QString &key) {
    if (!m_states.contains(key))
        start(key, false);
}

void PictureLevels::rebuild(const QString &address) {
    QString key = keyOf(address);
    if (key.isEmpty()) {
        // The address of a copy: the blob's own address without the copy's suffix.
        const QUrl url(address);
        // toLocalFile leaves out a "?v=2" query, so only the suffix after the last dot remains to
        // be cut.
        const QString path = url.toLocalFile();
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            key = keyOf(QUrl::fromLocalFile(path.left(dot)).toString());
    }
    // Keys stay in m_rebuilt, so a copy that keeps failing to load cannot cause endless remaking.
    if (key.isEmpty() || m_states.value(key) != State::Ready || m_rebuilt.contains(key))
        return;
    m_rebuilt.insert(key);
    ++m_generations[key];
    start(key, true);
    emit changed(key);
}

void PictureLevels::start(const QString &key, bool force) {
    BlobStore *store = storeOf(key);
    if (!store)
        return;
    const bool video = store == m_media;
    m_states.insert(key, State::Working);
    // If job 4 is running when a write starts job 5, the answer of 4 no longer matches and is
    // dropped. Numbers begin at 1, so the 0 read for a forgotten key matches no job.
    const quint64 job = ++m_lastJob;
    m_jobs.insert(key, job);
    const QString blobPath = store->filePath(key);
    auto *watcher = new QFutureWatcher<std::optional<QSize>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, job] {
        const std::optional<QSize> made = watcher->result();
        watcher->deleteLater();
        // A replacement or removal meanwhile started another job or forgot the key.
        if (m_jobs.value(key) != job)
            return;
        m_jobs.remove(key);
        // An empty optional means failure; an invalid size still means Ready, as for a poster.
        m_states.insert(key, made ? State::Ready : State::None);
        if (made && made->isValid())
            m_sizes.insert(key, *made);
        else
            m_sizes.remove(key);
        emit changed(key);
    });
    // Counted before the job is queued, or a quick worker could decrement first and miss the zero.
    ++m_queued;
    watcher->setFuture(QtConcurrent::run(&m_pool, [this, blobPath, video, force] {
        const std::optional<QSize> made = make(blobPath, video, force);
        // Decoding takes megabytes at a time; once the worker runs dry they go back to the
        // system instead of staying with the worker's allocator.
        if (--m_queued == 0)
            FreeMemory::release();
        return made;
    }));
}

std::optional<QSize> PictureLevels::make(const QString &blobPath, bool video, bool force) {
    if (video) {
        if (!force && BlobPreviews::posterReadable(blobPath))
            return QSize();
        const QString stamp = BlobPreviews::stamp(blobPath);
        if (stamp.isEmpty() ||
            !BlobPreviews::writePoster(
                blobPath, VideoFrames::firstFrame(blobPath, BlobPreviews::MediumSide), stamp))
            return std::nullopt;
        return QSize();
    }
    if ((force || !BlobPreviews::levelsReadable(blobPath)) && !BlobPreviews::makeLevels(blobPath))
        return std::nullopt;
    // The header alone: what the picture decodes to at its own size.
    return QImageReader(blobPath).size();
}

void PictureLevels::forget(const QString &key, bool remake) {
    // A key without a state has nothing to announce here; after a first write, changed() comes
    // when the job finishes.
    const bool known = m_states.remove(key) > 0;
    m_sizes.remove(key);
    m_jobs.remove(key);
    if (remake) {
        if (known)
            ++m_generations[key];
        start(key, true);
    }
    if (known)
        emit changed(key);
}

void PictureLevels::waitForIdle() {
    // Waits for the worker only: the finished handlers run later from the event loop, so states
    // may still be Working on return.
    m_pool.waitForDone();
}
