/*
 * Creates the one theme object, picks its font at construction and switches between the two colour
 * tables.
 */
#include "Theme.h"

#include "Contrast.h"
#include "FontStack.h"

#include <QJSEngine>

Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_fontFamily(FontStack::resolveInstalled()) {
    // Runs after the initialiser list because it needs the family resolved there.
    FontStack::installFallbacks(m_fontFamily);
}

Theme *Theme::instance() {
    static Theme *theme = new Theme(nullptr);
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *) {
    Theme *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setMode(const QString &mode) {
    if (mode != QLatin1String("dark") && mode != QLatin1String("light"))
        return;
    const bool dark = mode == QLatin1String("dark");
    // Setting the current mode again emits nothing, which spares every bound control a pointless
    // update.
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
}

QColor Theme::readableTone(const QColor &tone) const {
    const Palette &p = palette();
    // The tone is judged against all three page surfaces of the current mode.
    return Contrast::readableTone(tone, p.tagTintAlpha,
                                  {p.windowBackground, p.surface, p.surfaceRaised}, p.text);
}
