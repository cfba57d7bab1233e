/*
 * Exposes the colour tables to QML as read-only properties, with the mode as the one writable
 * input. A colour read goes from the property through its getter to the table that the dark flag
 * selects, so no colour is stored here and a mode switch only flips the flag and emits one signal.
 * Fonts, sizes, radii, spacing and animation time do not depend on the mode and are constant. C++
 * and QML have to obtain the object through the static accessors to share the same state.
 */
#pragma once

#include "Palette.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Forward declarations are enough because the engines appear here only as pointer parameters.
class QJSEngine;
class QQmlEngine;

// The typed theme every control binds to. The app's theme store sets `mode`; all colour tokens
// follow it and announce the switch through one `changed` signal.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)

    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor primaryHover READ primaryHover NOTIFY changed)
    Q_PROPERTY(QColor textOnPrimary READ textOnPrimary NOTIFY changed)
    Q_PROPERTY(QColor menuItemActiveBackground READ menuItemActiveBackground NOTIFY changed)
    Q_PROPERTY(QColor menuItemSelectedText READ menuItemSelectedText NOTIFY changed)
    Q_PROPERTY(QColor optionHoverBackground READ optionHoverBackground NOTIFY changed)
    Q_PROPERTY(QColor optionSelectedBackground READ optionSelectedBackground NOTIFY changed)
    Q_PROPERTY(QColor optionSelectedText READ optionSelectedText NOTIFY changed)
    Q_PROPERTY(QColor tableRowSelected READ tableRowSelected NOTIFY changed)
    Q_PROPERTY(QColor tableRowSelectedHover READ tableRowSelectedHover NOTIFY changed)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor borderStrong READ borderStrong NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY changed)
    Q_PROPERTY(QColor placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor dangerHover READ dangerHover NOTIFY changed)
    Q_PROPERTY(QColor dangerFill READ dangerFill NOTIFY changed)
    Q_PROPERTY(QColor dangerFillHover READ dangerFillHover NOTIFY changed)
    Q_PROPERTY(QColor textOnDanger READ textOnDanger NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor segmentActive READ segmentActive NOTIFY changed)
    Q_PROPERTY(QColor track READ track NOTIFY changed)
    Q_PROPERTY(QColor thumb READ thumb NOTIFY changed)
    Q_PROPERTY(QColor overlay READ overlay NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(double tagTintAlpha READ tagTintAlpha NOTIFY changed)
    // Links and informational accents use the primary colour in this neutral design.
    Q_PROPERTY(QColor info READ primary NOTIFY changed)
    Q_PROPERTY(QColor link READ primary NOTIFY changed)
    Q_PROPERTY(QColor linkHover READ primaryHover NOTIFY changed)
    Q_PROPERTY(QColor linkPressed READ primary NOTIFY changed)

    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(int fontSizeSmall MEMBER m_fontSizeSmall CONSTANT)
    Q_PROPERTY(int fontSize MEMBER m_fontSize CONSTANT)
    Q_PROPERTY(int fontSizeLarge MEMBER m_fontSizeLarge CONSTANT)
    Q_PROPERTY(int fontSizeHeading MEMBER m_fontSizeHeading CONSTANT)
    Q_PROPERTY(int radiusSmall MEMBER m_radiusSmall CONSTANT)
    Q_PROPERTY(int radius MEMBER m_radius CONSTANT)
    Q_PROPERTY(int radiusLarge MEMBER m_radiusLarge CONSTANT)
    Q_PROPERTY(int spacing MEMBER m_spacing CONSTANT)
    Q_PROPERTY(int animationDuration MEMBER m_animationDuration CONSTANT)

public:
    // No default argument: Qt 6.4 constructs default-constructible singletons itself and would
    // ignore create(), giving QML a second instance.
    explicit Theme(QObject *parent);

    // The program-wide theme; QML's `Theme` is this same object.
    static Theme *instance();
    // Called by the QML engine to obtain the singleton. It returns the same object as instance(),
    // after marking it as owned by C++ so that the engine does not delete it.
    static Theme *create(QQmlEngine *, QJSEngine *);

    // Derived from the flag, so it yields only the two strings that setMode accepts, and a saved
    // mode can be passed back unchanged.
    QString mode() const { return m_dark ? QStringLiteral("dark") : QStringLiteral("light"); }
    // Accepts "dark" or "light"; anything else is ignored so a bad stored value cannot blank the
    // UI.
    void setMode(const QString &mode);
    bool dark() const { return m_dark; }
    // The reference stays valid after a mode switch but still points to the old mode's table, so
    // call this again after changed() and do not keep the result.
    const Palette &palette() const { return m_dark ? Palette::dark() : Palette::light(); }

    // The colour getters share this pattern. A new token needs a field in Palette, an entry in
    // both tables, a getter and a property with the changed signal; without the signal, QML would
    // keep the old mode's colour. This getter also feeds info, link and linkPressed.
    QColor primary() const { return palette().primary; }
    // Also feeds linkHover, so a change to this token changes hovered links too.
    QColor primaryHover() const { return palette().primaryHover; }
    QColor textOnPrimary() const { return palette().textOnPrimary; }
    QColor menuItemActiveBackground() const { return palette().menuItemActiveBackground; }
    QColor menuItemSelectedText() const { return palette().menuItemSelectedText; }
    QColor optionHoverBackground() const { return palette().optionHoverBackground; }
    QColor optionSelectedBackground() const { return palette().optionSelectedBackground; }
    QColor optionSelectedText() const { return palette().optionSelectedText; }
    // Translucent in both modes, 5% in light and 8% in dark, so the result depends on what is
    // painted beneath the row.
    QColor tableRowSelected() const { return palette().tableRowSelected; }
    QColor tableRowSelectedHover() const { return palette().tableRowSelectedHover; }
    QColor windowBackground() const { return palette().windowBackground; }
    QColor surface() const { return palette().surface; }
    // Equal to the window background in light mode, where both are white, so only a border or
    // shadow can set a raised panel apart there. In dark mode it is the lightest of the three page
    // surfaces.
    QColor surfaceRaised() const { return palette().surfaceRaised; }
    QColor border() const { return palette().border; }
    QColor borderStrong() const { return palette().borderStrong; }
    QColor text() const { return palette().text; }
    QColor textSecondary() const { return palette().textSecondary; }
    QColor textTertiary() const { return palette().textTertiary; }
    // Has the same value as textTertiary in both tables but is a token of its own, so either can
    // change alone.
    QColor placeholder() const { return palette().placeholder; }
    QColor danger() const { return palette().danger; }
    QColor dangerHover() const { return palette().dangerHover; }
    // The same red in both modes, unlike danger, which changes with the surfaces it is read
    // against.
    QColor dangerFill() const { return palette().dangerFill; }
    QColor dangerFillHover() const { return palette().dangerFillHover; }
    QColor textOnDanger() const { return palette().textOnDanger; }
    QColor success() const { return palette().success; }
    QColor warning() const { return palette().warning; }
    QColor segmentActive() const { return palette().segmentActive; }
    QColor track() const { return palette().track; }
    QColor thumb() const { return palette().thumb; }
    // Translucent black in both modes, 45% in light and 60% in dark, so the content beneath shows
    // through.
    QColor overlay() const { return palette().overlay; }
    QColor focusRing() const { return palette().focusRing; }
    QColor shadow() const { return palette().shadow; }
    // Goes from 0.1 in light to 0.18 in dark. readableTone() calculates with this same number, so
    // a chip has to be painted with it for the returned text colour to fit.
    double tagTintAlpha() const { return palette().tagTintAlpha; }

    /// Text colour for a chip tinted with `tone`: readable on the tint over every page surface
    /// of the current mode, keeping the tone's hue.
    Q_INVOKABLE QColor readableTone(const QColor &tone) const;

    // The property is declared CONSTANT, so the family must not change after construction;
    // bindings would not hear of it.
    QString fontFamily() const { return m_fontFamily; }

signals:
    // Emitted by setMode() after the flag has changed, so a handler that reads a colour already
    // gets the new mode's value.
    void changed();

private:
    // The program starts dark, so a first setMode("dark") changes nothing and emits no signal.
    bool m_dark = true;
    QString m_fontFamily;
    // This and the numbers below reach QML through MEMBER with CONSTANT, without a getter or a
    // change signal. Assigning one at run time would leave existing bindings on the old number.
    int m_fontSizeSmall = 12;
    int m_fontSize = 14;
    int m_fontSizeLarge = 16;
    int m_fontSizeHeading = 20;
    int m_radiusSmall = 6;
    int m_radius = 8;
    int m_radiusLarge = 12;
    // Base spacing unit; layouts use multiples of it.
    int m_spacing = 8;
    int m_animationDuration = 150;
};
