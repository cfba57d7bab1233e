#include "RecordListStore.h"

#include "BlobCleanup.h"
#include "StateStorage.h"
#include "StoredListReader.h"

#include <QObject>

RecordListStore::RecordListStore(StateStorage *storage, BlobCleanup *cleanup, Setup setup,
                                 Roots roots)
    : m_storage(storage)
    , m_setup(std::move(setup))
    , m_roots(std::move(roots))
    , m_writer(storage, m_setup.key, m_setup.writeDelayMs)
    , m_alive(std::make_shared<RecordListStore *>(this)) {
    if (!cleanup)
        return;
    cleanup->addRootSource(
        [alive = std::weak_ptr<RecordListStore *>(m_alive), notLoaded = m_setup.notLoadedText](
            QObject *, const std::function<void(Result<QJsonArray>)> &done) {
            const auto self = alive.lock();
            RecordListStore *store = self ? *self : nullptr;
            // Before the list is read every blob would look unused.
            if (!store || !store->m_hydrated || !store->m_setAsideKnown)
                return done(Result<QJsonArray>::failure(notLoaded));
            // A removal still waiting for its write is queued before the pass removes any blob, or
            // a crash in between brings back records whose blobs are gone.
            store->m_writer.flush();
            QJsonArray roots = store->m_roots();
            for (const QJsonValue root : BlobCleanup::rootsInText(store->m_setAside))
                roots.append(root);
            done(Result<QJsonArray>::success(roots));
        });
}

RecordListStore::~RecordListStore() = default;

void RecordListStore::restore(std::function<void()> failureChanged,
                              std::function<void(const std::optional<QString> &)> done) {
    m_reader = std::make_unique<StoredListReader>(m_storage, m_setup.key, m_setup.setAsideKey);
    QObject::connect(m_reader.get(), &StoredListReader::failureChanged, m_reader.get(),
                     std::move(failureChanged));
    m_reader->read([this, done = std::move(done)](const StoredListReader::Texts &texts) {
        // Text set aside by an earlier run still names blobs that must not be removed.
        m_setAside = texts.setAside;
        m_setAsideKnown = texts.setAsideRead;
        done(texts.stored);
    });
}

QString RecordListStore::restoreError() const {
    return m_reader ? m_reader->failure() : QString();
}

void RecordListStore::setAside(const QString &text) {
    if (m_setAside.contains(text))
        return;
    m_setAside += text;
    m_storage->setItem(m_setup.setAsideKey, m_setAside);
}

void RecordListStore::markLoaded(quint64 revision) {
    m_writer.markLoaded(revision);
}

void RecordListStore::requestWrite(quint64 revision, CoalescingWriter::Snapshot take) {
    if (m_hydrated)
        m_writer.requestSnapshot(revision, std::move(take));
}

void RecordListStore::flush() {
    m_writer.flush();
}

bool RecordListStore::hasPendingWrite() const {
    return m_writer.isPending();
}
