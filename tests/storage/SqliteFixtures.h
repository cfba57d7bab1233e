#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sqlite3.h>

// Files that stand for the ways a store's file can be broken on a user's machine.
namespace SqliteFixtures {

inline void writeGarbage(const QString &path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(8192, 'x'));
}

// Holds a connection that keeps other processes and connections out of the file.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const QString &path) {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_exec(m_db,
                     "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE IF NOT EXISTS holder(x);"
                     "INSERT INTO holder VALUES (1);",
                     nullptr, nullptr, nullptr);
    }
    ~ExclusiveHolder() { sqlite3_close(m_db); }
    ExclusiveHolder(const ExclusiveHolder &) = delete;
    ExclusiveHolder &operator=(const ExclusiveHolder &) = delete;

private:
    sqlite3 *m_db = nullptr;
};

// Keeps the write lock of a WAL file open, as a second running copy of the program might.
class WriteLockHolder {
public:
    explicit WriteLockHolder(const QString &path) {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_exec(m_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    }
    ~WriteLockHolder() {
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    WriteLockHolder(const WriteLockHolder &) = delete;
    WriteLockHolder &operator=(const WriteLockHolder &) = delete;

private:
    sqlite3 *m_db = nullptr;
};

} // namespace SqliteFixtures
