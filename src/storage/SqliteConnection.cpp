/*
 * Wraps the SQLite C API in a connection and a prepared statement, each owning its handle. Opening
 * yields either a configured connection or an error text. A statement is bound, stepped and then
 * read; its step hands back SQLite's raw code, while execute turns failures into a Result.
 */
#include "SqliteConnection.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const QString &filePath,
                                                                 int busyTimeoutMs) {
    // On a first start the data folder does not exist yet.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed
        // after it is copied. Without a handle the text comes from the code alone, and closing
        // null does nothing.
        const QString reason =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return Result<std::unique_ptr<SqliteConnection>>::failure(reason);
    }
    // Owned from here on, so the early return in the loop below closes the database.
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(db));
    // Set first, so the statements below can already wait for a lock.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // Reading the schema first makes a damaged or foreign file fail here, not on a later write.
    for (const char *sql : {"SELECT count(*) FROM sqlite_master", "PRAGMA journal_mode=WAL",
                            "PRAGMA synchronous=NORMAL"}) {
        const Result<void> step = connection->execute(QString::fromLatin1(sql));
        if (!step.ok()) {
            return Result<std::unique_ptr<SqliteConnection>>::failureOf(step);
        }
    }
    return Result<std::unique_ptr<SqliteConnection>>::success(std::move(connection));
}

SqliteConnection::~SqliteConnection() {
    // SQLite refuses to close while prepared statements remain, so they must be destroyed before
    // their connection.
    sqlite3_close(m_db);
}

Result<void> SqliteConnection::execute(const QString &sql) {
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString reason = message ? QString::fromUtf8(message) : lastError();
        sqlite3_free(message);
        return Result<void>::failure(reason);
    }
    return Result<void>::success();
}

QString SqliteConnection::lastError() const {
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

SqliteStatement::SqliteStatement(const SqliteConnection &connection, const QString &sql) {
    if (sqlite3_prepare_v2(connection.handle(), sql.toUtf8().constData(), -1, &m_statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        // A failed prepare leaves a null handle, which the destructor's finalize accepts.
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bindText(int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 ends with this call. The length is in
    // bytes: "é" counts as 2. Parameter indexes start at 1.
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindBlob(int index, const QByteArray &bytes) {
    // An empty QByteArray has a null pointer, which SQLite would store as NULL.
    static const char empty = 0;
    sqlite3_bind_blob64(m_statement, index, bytes.isEmpty() ? &empty : bytes.constData(),
                        sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
}

// SQLITE_ROW means a row can be read, SQLITE_DONE that none is left; other codes are errors.
int SqliteStatement::step() {
    return sqlite3_step(m_statement);
}

QString SqliteStatement::columnText(int column) const {
    // Columns count from 0. The text is fetched before its size because the fetch may convert the
    // value to UTF-8 and change the byte count.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::columnBlob(int column) const {
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    // Copied because SQLite's pointer does not outlive the next step. NULL and a zero-length blob
    // both come back empty.
    return QByteArray(data, sqlite3_column_bytes(m_statement, column));
}
