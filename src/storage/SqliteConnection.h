#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One open SQLite file in WAL mode. Used from one thread at a time.
class SqliteConnection {
public:
    // Opens or creates the file (and its folder) and checks that it is readable as a database.
    static Result<std::unique_ptr<SqliteConnection>> open(const QString &filePath,
                                                          int busyTimeoutMs);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    Result<void> execute(const QString &sql);
    QString lastError() const;
    sqlite3 *handle() const { return m_db; }

private:
    explicit SqliteConnection(sqlite3 *db)
        : m_db(db) {}
    sqlite3 *m_db;
};

// A prepared statement; finalised when it goes out of scope.
class SqliteStatement {
public:
    SqliteStatement(const SqliteConnection &connection, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }
    void bindText(int index, const QString &text);
    void bindBlob(int index, const QByteArray &bytes);
    // Returns SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
};
