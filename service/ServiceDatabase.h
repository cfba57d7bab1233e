#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <stdexcept>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

// A SQLite failure inside the service; the router answers it with a 500 envelope.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The service's one SQLite file. Every use holds the connection's lock, so handler threads
// take turns; a Transaction holds it from BEGIN to COMMIT. All SQL is parameterised.
class ServiceDatabase {
public:
    /// Opens (creating when needed) `path` and brings the schema up to date; throws
    /// DatabaseError when that fails.
    explicit ServiceDatabase(const QString &path);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase &) = delete;
    ServiceDatabase &operator=(const ServiceDatabase &) = delete;

    sqlite3 *handle() const { return m_db; }
    std::recursive_mutex &mutex() { return m_mutex; }

private:
    void migrate();

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
};

// Holds the lock and an open transaction; rolls back unless commit() was called. Nested
// transactions join the outer one.
class Transaction {
public:
    explicit Transaction(ServiceDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    ServiceDatabase &m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_outermost = false;
    bool m_done = false;
};

// One prepared statement. Binds by position from 1; throws DatabaseError on failure.
class Statement {
public:
    using Value = std::variant<std::nullptr_t, qint64, double, QString, QByteArray>;

    Statement(ServiceDatabase &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const Value &value);
    // Exact overloads, so that no number is narrowed on its way to the variant.
    Statement &bind(int index, qint64 value) { return bind(index, Value(value)); }
    Statement &bind(int index, int value) { return bind(index, Value(qint64(value))); }
    Statement &bind(int index, const QString &value) { return bind(index, Value(value)); }
    Statement &bind(int index, const char *value) {
        return bind(index, Value(QString::fromUtf8(value)));
    }
    /// Advances to the next row; false when there is none.
    bool next();
    /// Runs the statement to its end.
    void run();
    /// Rows changed by the last run.
    int changes() const;
    qint64 lastInsertId() const;

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;

private:
    ServiceDatabase &m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    sqlite3_stmt *m_statement = nullptr;
};
