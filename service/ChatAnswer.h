#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

// The stand-in model's answer to a chat request: written from the messages alone, so the
// same messages always give the same text. Pictures attached as inline data addresses are
// described by their size and main colours.
namespace ChatAnswer {

/// The answer to `messages` (OpenAI Chat Completions messages) for `model`.
QString write(const QString &model, const QJsonArray &messages);

/// The answer cut into the pieces it streams in: each run of Latin letters or digits with
/// the spaces after it, and every other character alone. Joined, they give `text` back.
QStringList pieces(const QString &text);

} // namespace ChatAnswer
