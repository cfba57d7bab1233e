#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One ready-made prompt. `category` and `githubUrl` come from the source it was read from.
struct PromptItem {
    QString id;
    QString title;
    QString prompt;
    QString coverUrl;
    QStringList tags;
    QString preview;
    QString createdAt;
    QString updatedAt;
    QString category;
    QString githubUrl;
};

// A prompt pack file: a JSON object with `category` (text, required), `githubUrl` (text,
// optional) and `items`, a list of objects with `title` and `prompt` (required, non-empty text)
// and `id`, `tags`, `coverUrl`, `preview`, `createdAt`, `updatedAt` (optional). Items that lack
// a title or prompt, or whose texts are too long, are skipped and counted; members of the
// wrong type read as empty.
struct PromptPack {
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static constexpr int kMaxItems = 5000;
    static constexpr int kMaxTitleLength = 200;
    static constexpr int kMaxPromptLength = 20000;
    static constexpr int kMaxTags = 20;

    QString category;
    QString githubUrl;
    QList<PromptItem> items;
    /// Items left out because they were incomplete or too long.
    int skipped = 0;

    /// Reads a pack; `idPrefix` names items that carry no id. The failure text says what is
    /// wrong in Chinese.
    static Result<PromptPack> parse(const QByteArray &json, const QString &idPrefix);
    /// Reads a pack file, refusing files larger than kMaxFileBytes.
    static Result<PromptPack> readFile(const QString &path);
};
