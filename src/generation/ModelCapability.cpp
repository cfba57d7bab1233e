/*
 * Sorts a model reference into video, audio, image or text by looking for known words in its
 * lower-cased name. The word lists are tried in a fixed order and the first match decides.
 */
#include "ModelCapability.h"

#include "ModelReference.h"

#include <QStringList>

namespace {

// Matches anywhere in the name, not just whole words, so a short word also catches longer names
// that contain it.
bool containsAny(const QString &name, const QStringList &words) {
    for (const QString &word : words) {
        if (name.contains(word))
            return true;
    }
    return false;
}

} // namespace

// Video is tested before audio and audio before image, so a name holding both "image" and "video"
// counts as video. "gpt-image-1" matches nothing in the first two lists and becomes Image.
ModelCapability ModelCapabilities::of(const QString &reference) {
    static const QStringList video{QStringLiteral("seedance"), QStringLiteral("video"),
                                   QStringLiteral("sora"),     QStringLiteral("veo"),
                                   QStringLiteral("kling"),    QStringLiteral("wan"),
                                   QStringLiteral("hailuo")};
    static const QStringList audio{QStringLiteral("audio"),  QStringLiteral("tts"),
                                   QStringLiteral("speech"), QStringLiteral("voice"),
                                   QStringLiteral("music"),  QStringLiteral("sound")};
    static const QStringList image{QStringLiteral("seedream"),
                                   QStringLiteral("gpt-image"),
                                   QStringLiteral("image"),
                                   QStringLiteral("dall-e"),
                                   QStringLiteral("dalle"),
                                   QStringLiteral("imagen"),
                                   QStringLiteral("flux"),
                                   QStringLiteral("sdxl"),
                                   QStringLiteral("stable-diffusion"),
                                   QStringLiteral("midjourney"),
                                   QStringLiteral("rada-gpt-i2i"),
                                   QStringLiteral("-i2i"),
                                   QStringLiteral("-t2i")};
    // The words are all lower case, and the comparison is case-sensitive, so the name has to be
    // lowered first; new words must be lower case too.
    const QString name = ModelReference::modelName(reference).toLower();
    if (containsAny(name, video))
        return ModelCapability::Video;
    if (containsAny(name, audio))
        return ModelCapability::Audio;
    if (containsAny(name, image))
        return ModelCapability::Image;
    // A name without any known word, an empty one included, counts as text.
    return ModelCapability::Text;
}
