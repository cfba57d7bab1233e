/*
 * Wraps one SQLite connection: opening it, bringing its schema up to date, and running statements
 * and transactions on it. Statement and Transaction both take the connection's recursive lock when
 * built and keep it until destroyed, so other threads wait while one of them lives, and a thread
 * inside a Transaction can still create Statements. Failures surface as DatabaseError, except for
 * a rollback in a destructor.
 */
#include "ServiceDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// sqlite3_errmsg() describes the latest call on the connection, so call this right after the one
// that failed. Being noreturn, it lets next() end without a return value.
[[noreturn]] void fail(sqlite3 *db, const char *what) {
    throw DatabaseError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

// Runs a whole script of statements separated by semicolons, which a Statement cannot do; it takes
// no parameters.
void execute(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied and freed before the throw.
        const std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(text);
    }
}

// Each entry brings the schema from version i to i + 1. Add new steps at the end only.
const char *const kMigrations[] = {
    R"(
    CREATE TABLE users (
        id INTEGER PRIMARY KEY,
        public_id TEXT NOT NULL UNIQUE,
        username TEXT NOT NULL UNIQUE COLLATE NOCASE,
        password_hash TEXT,
        nickname TEXT NOT NULL DEFAULT '',
        avatar TEXT NOT NULL DEFAULT '',
        power INTEGER NOT NULL DEFAULT 0 CHECK (power >= 0),
        membership_level INTEGER NOT NULL DEFAULT 0,
        membership_expire_ms INTEGER NOT NULL DEFAULT 0,
        billing_preference TEXT NOT NULL DEFAULT 'points',
        is_tester INTEGER NOT NULL DEFAULT 0,
        wechat_openid TEXT UNIQUE,
        created_ms INTEGER NOT NULL
    );
    CREATE TABLE tokens (
        token_hash TEXT PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id),
        terminal INTEGER NOT NULL,
        created_ms INTEGER NOT NULL,
        expires_ms INTEGER NOT NULL
    );
    CREATE INDEX tokens_user ON tokens(user_id);
    CREATE TABLE account_logs (
        id INTEGER PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id),
        action TEXT NOT NULL,
        account_type INTEGER NOT NULL,
        account_type_desc TEXT NOT NULL,
        consume_source_desc TEXT NOT NULL DEFAULT '',
        amount INTEGER NOT NULL,
        balance_after INTEGER NOT NULL,
        created_ms INTEGER NOT NULL
    );
    CREATE INDEX account_logs_user ON account_logs(user_id, id);
    CREATE TABLE uploads (
        name TEXT PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id),
        original_name TEXT NOT NULL,
        mime_type TEXT NOT NULL,
        size INTEGER NOT NULL,
        created_ms INTEGER NOT NULL
    );
    CREATE TABLE orders (
        id TEXT PRIMARY KEY,
        order_no TEXT NOT NULL UNIQUE,
        user_id INTEGER NOT NULL REFERENCES users(id),
        origin TEXT NOT NULL,
        amount_cents INTEGER NOT NULL,
        power INTEGER NOT NULL DEFAULT 0,
        give_power INTEGER NOT NULL DEFAULT 0,
        membership_level INTEGER NOT NULL DEFAULT 0,
        membership_days INTEGER NOT NULL DEFAULT 0,
        description TEXT NOT NULL,
        paid INTEGER NOT NULL DEFAULT 0,
        created_ms INTEGER NOT NULL,
        paid_ms INTEGER
    );
    CREATE INDEX orders_user ON orders(user_id);
    CREATE TABLE pay_tickets (
        ticket TEXT PRIMARY KEY,
        order_id TEXT NOT NULL REFERENCES orders(id),
        created_ms INTEGER NOT NULL
    );
    CREATE TABLE settings (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL
    );
    CREATE TABLE generations (
        id INTEGER PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id),
        kind TEXT NOT NULL,
        model TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL,
        created_ms INTEGER NOT NULL,
        finished_ms INTEGER
    );
    CREATE INDEX generations_created ON generations(created_ms);
    CREATE INDEX generations_status ON generations(status);
    )",
    // A generation that waits its turn before it runs (videos) starts at starts_ms.
    R"(
    ALTER TABLE generations ADD COLUMN starts_ms INTEGER;
    )",
};

} // namespace

ServiceDatabase::ServiceDatabase(const QString &path) {
    // SQLite creates the file but not the folders above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle that must be closed. Its message is copied
        // first, because closing destroys it; the handle is null only when SQLite could not
        // allocate one.
        const std::string text = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError("cannot open " + path.toStdString() + ": " + text);
    }
    // Waits up to 5 seconds for another connection's lock before giving up with a busy error.
    sqlite3_busy_timeout(m_db, 5000);
    // These must run before migrate() opens its transaction: inside one, SQLite ignores
    // foreign_keys and cannot switch to WAL.
    execute(m_db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
    migrate();
}

// Statements must be gone by now, as sqlite3_close() refuses a connection with unfinalized ones.
ServiceDatabase::~ServiceDatabase() {
    sqlite3_close(m_db);
}

// Runs the missing schema steps and stores the new version in one transaction, so a failing step
// leaves the file as it was. A new file has user_version 0 and gets both steps, ending at 2; a
// file at 1 gets the second alone. A file at the target or beyond is left unchanged.
void ServiceDatabase::migrate() {
    Transaction transaction(*this);
    int version = 0;
    {
        Statement query(*this, "PRAGMA user_version");
        if (query.next())
            version = int(query.integer(0));
    }
    const int target = int(std::size(kMigrations));
    for (int step = version; step < target; ++step)
        execute(m_db, kMigrations[step]);
    if (version < target)
        execute(m_db, ("PRAGMA user_version = " + std::to_string(target)).c_str());
    transaction.commit();
}

Transaction::Transaction(ServiceDatabase &db)
    : m_db(db)
    , m_lock(db.mutex()) {
    // Autocommit is off while a BEGIN is open. The lock is already held here, so an open
    // transaction can only be this thread's own, and this object then leaves BEGIN, COMMIT and
    // ROLLBACK to the outer one.
    m_outermost = sqlite3_get_autocommit(db.handle()) != 0;
    if (m_outermost)
        execute(db.handle(), "BEGIN IMMEDIATE");
}

// Uses sqlite3_exec() directly because execute() could throw out of a destructor. The lock is a
// member, so it is released after the rollback.
Transaction::~Transaction() {
    if (m_outermost && !m_done)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    if (m_outermost && !m_done)
        execute(m_db.handle(), "COMMIT");
    // Set after COMMIT has succeeded: if that throws, the destructor still rolls back.
    m_done = true;
}

Statement::Statement(ServiceDatabase &db, const char *sql)
    : m_db(db)
    , m_lock(db.mutex()) {
    // Compiles the first statement in `sql` and ignores text after it; scripts go through
    // execute().
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_statement, nullptr) != SQLITE_OK)
        fail(db.handle(), "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

// Returns the statement itself so that binds can be chained. An empty QString is stored as empty
// text; NULL needs a nullptr value.
Statement &Statement::bind(int index, const Value &value) {
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(m_statement, index);
    } else if (const auto *integer = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(m_statement, index, *integer);
    } else if (const auto *real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_statement, index, *real);
    } else if (const auto *text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as `utf8` is gone before the statement
        // runs.
        rc = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()),
                               SQLITE_TRANSIENT);
    } else {
        const QByteArray &bytes = std::get<QByteArray>(value);
        rc = sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()),
                               SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        fail(m_db.handle(), "bind");
    return *this;
}

// Stop after false: another step would start the statement over.
bool Statement::next() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db.handle(), "step");
}

void Statement::run() {
    while (next()) {
    }
}

// The count belongs to the connection, so read it before this thread runs another write.
int Statement::changes() const {
    return sqlite3_changes(m_db.handle());
}

qint64 Statement::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db.handle());
}

// Tells NULL from a real 0, since integer() and real() give 0 for both. Ask before reading the
// column in another type, because a conversion makes the reported type unreliable.
bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// Columns count from 0, while bind() positions count from 1.
qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(m_statement, column);
}

QString Statement::text(int column) const {
    // The text is fetched before its length because fetching may convert the value to UTF-8 and
    // change the byte count. A NULL column gives a null QString.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}
