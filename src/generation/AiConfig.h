#pragma once

#include "GenerationTexts.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// A provider endpoint with its models. Its apiKey is kept in the credential store, never in the
// persisted record.
struct ModelChannel {
    QString id;
    QString name;
    QString baseUrl;
    QString apiKey;
    /// "openai" or "gemini".
    QString apiFormat = QStringLiteral("openai");
    /// Bare model names: unique, trimmed, no empty entries.
    QStringList models;

    /// The persisted fields; apiKey only with `withSecrets`.
    QJsonObject toJson(bool withSecrets) const;
    /// Reads the fields as stored, without normalising them; wrong types read as empty.
    static ModelChannel fromJson(const QJsonObject &object);

    bool operator==(const ModelChannel &) const = default;
};

// The AI configuration record: channels and their models, the default model per kind of
// output, the last generation parameters and the service's per-model data. Model references
// are "<channel id>::<model name>" or a bare model name.
struct AiConfig {
    QString channelMode = QStringLiteral("remote");
    /// Legacy single-endpoint fields; they seed the first channel when there is none.
    QString baseUrl;
    QString apiKey;
    QString apiFormat = QStringLiteral("openai");
    QList<ModelChannel> channels;
    QString model;
    QString imageModel;
    QString videoModel;
    QString textModel;
    QStringList models;
    QStringList imageModels;
    QStringList videoModels;
    QStringList textModels;
    QString systemPrompt;
    QString quality;
    QString size;
    QString count;
    QString canvasImageCount;
    QString imageResolution;
    QString imageOutputFormat;
    QString videoSeconds;
    QString vquality;
    QString videoGenerateAudio;
    QString videoWatermark;
    /// Model name → video parameter schema.
    QJsonObject videoParamSchemas;
    /// Model name → image parameter schema.
    QJsonObject imageParamSchemas;
    /// Model name → {name, tags}.
    QJsonObject modelMeta;
    int configVersion = 0;
    QString desktopSavePath;
    /// Fields this program does not know, carried unchanged.
    QJsonObject extra;

    /// Every field as a JSON object; the API keys only with `withSecrets`.
    QJsonObject toJson(bool withSecrets) const;
    /// Reads the fields of `object` leniently (a wrong type reads as the empty value) without
    /// the load repairs; unknown fields go to `extra`.
    static AiConfig fromJson(const QJsonObject &object);

    bool operator==(const AiConfig &) const = default;
};

// The default configuration and the public base addresses a channel defaults to. No request of
// this program goes to those addresses; every generation goes through the service's gateway.
namespace AiDefaults {

inline const QString openAiBaseUrl = QStringLiteral("https://api.openai.com/v1");
inline const QString geminiBaseUrl =
    QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
inline const QString channelId = QStringLiteral("default");
inline const QString channelName = GenerationTexts::defaultChannel();

/// The base address a channel of `apiFormat` starts with.
QString baseUrlFor(const QString &apiFormat);
/// "gemini" when given exactly so, else "openai".
QString normalizedApiFormat(const QString &apiFormat);
AiConfig config();

} // namespace AiDefaults
