#pragma once

#include "Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <optional>

class Database;
class MediaStore;

// The rules shared by the workbench records: what is written, how a stored value is read back,
// and the texts both pages compare against.
namespace WorkbenchRecords {

enum class Kind { Image, Video };

/// The record as written: every `dataUrl` and `url` beside a `storageKey` is emptied (the bytes
/// live in the picture or media store) and the in-memory thumbnails are left out.
QJsonObject forStorage(const QJsonObject &record);
/// A stored value read back with its gaps filled, or nothing when it is not a record (broken
/// JSON, not an object, no id). `nowMs` stands in for a missing creation time.
std::optional<QJsonObject> read(Kind kind, const QByteArray &stored, qint64 nowMs);
/// Every storage key whose display address a read record needs.
QStringList storageKeys(const QJsonObject &record);
/// Puts display addresses into a read record: references and results with a known storage key
/// get its address; image results without one fall back to `ossUrl`, then to the stored address.
QJsonObject withAddresses(const QJsonObject &record, const QHash<QString, QString> &addresses);

/// The local date and time as the records show it: "2026/12/15 16:55:34".
QString timeText(qint64 msSinceEpoch);
/// The first 12 characters of the prompt, or "未命名".
QString titleOf(const QString &prompt);
/// Records shown on one page of "今日记录".
inline constexpr int kPageSize = 10;
/// The record with `id`, or an empty object.
QJsonObject find(const QList<QJsonObject> &records, const QString &id);
/// The records of page `page` (from 0), for QML.
QVariantList page(const QList<QJsonObject> &records, int page);
/// How many pages `count` records fill; at least one.
int pageCount(qsizetype count);

/// True when the message says the user has too few credits.
bool isInsufficientCredit(const QString &message);
/// `id` with every character other than letters, digits, "_" and "-" replaced by "_", so that no
/// id can name another folder.
QString safeFileStem(const QString &id);

} // namespace WorkbenchRecords

// One table of generation records ("image_generation_logs", "video_generation_logs") and the
// draft table beside it. Records are written one value per id, so a value that cannot be read
// is skipped on reading and left as it is: nothing here ever writes a list over it.
class GenerationLogStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kDraftDelayMs = 400;
    static constexpr int kDraftMaxWaitMs = 1000;

    GenerationLogStore(WorkbenchRecords::Kind kind, Database *database, MediaStore *media,
                       QObject *parent = nullptr);

    WorkbenchRecords::Kind kind() const { return m_kind; }
    QString table() const;
    QString draftTable() const;

    /// Every readable record, newest first, with display addresses; an unreadable table gives
    /// none.
    void loadAll(QObject *context, const std::function<void(QList<QJsonObject>)> &done);
    /// Writes the whole record; `recordsChanged` follows once it is stored.
    void write(const QJsonObject &record);
    void remove(const QString &id);

    /// The draft with display addresses, or an empty object when there is none or it cannot be
    /// read.
    void loadDraft(QObject *context, const std::function<void(QJsonObject)> &done);
    /// Writes the draft 400 ms after the last call, and at the latest 1 s after the first call
    /// of a burst.
    void scheduleDraft(const QJsonObject &draft);
    void flushDraft();

    void setNow(std::function<qint64()> now) { m_now = std::move(now); }

signals:
    void recordsChanged();

private:
    WorkbenchRecords::Kind m_kind;
    Database *m_database;
    MediaStore *m_media;
    std::function<qint64()> m_now;
    std::optional<QJsonObject> m_pendingDraft;
    QTimer m_draftTimer;
    QTimer m_draftDeadline;
};
