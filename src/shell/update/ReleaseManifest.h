#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// One release as the manifest describes it, reduced to this build's platform entry.
struct ReleaseManifest {
    QString version; // as written, a leading "v" allowed
    QString notes;
    QString publishedAt;
    QUrl packageUrl;
    QByteArray signature; // the signature file's text, decoded from the manifest's base64
    QByteArray rawJson;

    // Reads the manifest and picks the entry for the first of targetKeys that it has. Only the
    // first key's absence is reported by itself when it is the only one.
    static Result<ReleaseManifest> parse(const QByteArray &json, const QStringList &targetKeys);

    // This build's keys: operating system, processor and installer kind joined by "-", then
    // the same without the installer kind.
    static QStringList targetKeys();
};
