#pragma once

#include "AiConfig.h"
#include "GenerationTexts.h"

#include <QColor>
#include <QList>
#include <QString>

// One tag chip of a model, as the service describes it.
struct ModelTag {
    QString text;
    /// "blue", "amber", "green", "purple", "red" or "gray" (anything else reads as gray).
    QString color;
    /// Tooltip; may be empty.
    QString desc;

    bool operator==(const ModelTag &) const = default;
};

// How models are named and marked wherever a user sees them.
namespace ModelDisplay {

/// The meta name of the model; else, for a bare name, the name without any "rada-"; else that
/// cleaned name followed by "（<channel name>）" when the channel exists.
QString modelOptionLabel(const AiConfig &config, const QString &reference);
/// The model's meta tags; entries without text are skipped.
QList<ModelTag> modelTags(const AiConfig &config, const QString &reference);
/// The meta name of the model, or `fallback` when the reference is empty or has none. For
/// places where a raw model id must not show.
QString safeModelDisplayName(const AiConfig &config, const QString &reference,
                             const QString &fallback = GenerationTexts::aiModel());
/// The provider picture for a model: "qrc:/icons/<provider>.svg", or the generic processor.
QString providerIcon(const QString &reference);
/// The chip colour of a tag colour name; gray for an unknown one.
QColor tagColor(const QString &name);

} // namespace ModelDisplay
