#pragma once

#include "Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// One file of the read-only page table: a page the router shows for a route, a file in
// the Qt resource system, or bytes held in memory.
struct ResourceEntry {
    enum class Kind { RoutePage, EmbeddedFile, Bytes };

    static ResourceEntry routePage(QString route) {
        return {Kind::RoutePage, std::move(route), {}};
    }
    static ResourceEntry embeddedFile(QString qrcPath) {
        return {Kind::EmbeddedFile, std::move(qrcPath), {}};
    }
    static ResourceEntry bytes(QByteArray data) { return {Kind::Bytes, {}, std::move(data)}; }

    // The bytes of an embedded file or in-memory entry; a route page has none.
    Result<QByteArray> read() const;

    Kind kind;
    QString target; // the route of a page, or the ":/..." path of an embedded file
    QByteArray data;
};

struct ResolvedResource {
    QString path; // the table key that answered, e.g. "/canvas/edit.html"
    ResourceEntry entry;
    QString contentType;
};

// Read-only map from absolute paths ("/...") to entries, answering look-ups by request
// path with the fallbacks that let client-side routes and missing files land on a page.
class ResourceTable {
public:
    ResourceTable() = default;
    explicit ResourceTable(QHash<QString, ResourceEntry> entries);

    // The program's own table: the route pages and the header and favicon images.
    static ResourceTable program();

    std::optional<ResolvedResource> resolve(const QString &requestPath) const;
    const ResourceEntry *find(const QString &path) const;
    QStringList paths() const;

    static QString contentTypeFor(const QString &fileName);

private:
    std::optional<ResolvedResource> answer(const QString &path) const;

    QHash<QString, ResourceEntry> m_entries;
};
