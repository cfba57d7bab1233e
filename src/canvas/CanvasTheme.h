/*
 * Holds each canvas colour as a light and dark pair and picks one by a single flag at every read.
 * No colour is cached, so flipping the flag is enough to switch them all. The one change signal
 * then makes QML bindings read their colours again, while C++ painters have to connect to it and
 * repaint themselves.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The canvas colours of the light and dark app theme. `dark` follows the app theme; every colour
// changes with it under one signal.
class CanvasTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// True for the dark canvas (the default), false for the light one.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor dot READ dot NOTIFY changed)
    Q_PROPERTY(QColor line READ line NOTIFY changed)
    Q_PROPERTY(QColor selectionStroke READ selectionStroke NOTIFY changed)
    Q_PROPERTY(QColor selectionFill READ selectionFill NOTIFY changed)
    Q_PROPERTY(QColor label READ label NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor stroke READ stroke NOTIFY changed)
    Q_PROPERTY(QColor activeStroke READ activeStroke NOTIFY changed)
    Q_PROPERTY(QColor placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor faint READ faint NOTIFY changed)
    Q_PROPERTY(QColor toolbarPanel READ toolbarPanel NOTIFY changed)
    Q_PROPERTY(QColor toolbarBorder READ toolbarBorder NOTIFY changed)
    Q_PROPERTY(QColor toolbarItem READ toolbarItem NOTIFY changed)
    Q_PROPERTY(QColor toolbarItemHover READ toolbarItemHover NOTIFY changed)
    Q_PROPERTY(QColor toolbarActiveBg READ toolbarActiveBg NOTIFY changed)
    Q_PROPERTY(QColor toolbarActiveText READ toolbarActiveText NOTIFY changed)
    /// Highlighted nodes and the group badge (white text on it), #116cff in both themes.
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    /// Error text on nodes.
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)

public:
    explicit CanvasTheme(QObject *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // The text form converts to an opaque QColor when passed to pick(); the light colour comes
    // first, the dark one second.
    QColor background() const { return pick("#f4f2ed", "#181715"); }
    // The fourth number is alpha from 0 to 255: 71 is about 28 % opaque and 61 about 24 %.
    QColor dot() const { return pick(QColor(68, 64, 60, 71), QColor(245, 245, 244, 61)); }
    // Same base colours as dot() but fainter, at about 12 % and 10 %.
    QColor line() const { return pick(QColor(68, 64, 60, 31), QColor(245, 245, 244, 26)); }
    QColor selectionStroke() const { return pick("#1c1917", "#fafaf9"); }
    // The colours of selectionStroke() at about 6 % and 10 %; change the two together to keep them
    // matched.
    QColor selectionFill() const { return pick(QColor(28, 25, 23, 15), QColor(250, 250, 249, 26)); }
    QColor label() const { return pick("#57534e", "#d6d3d1"); }
    QColor fill() const { return pick("#e7e5df", "#292524"); }
    QColor panel() const { return pick("#fbfaf7", "#1f1d1a"); }
    QColor stroke() const { return pick("#d6d3ca", "#44403c"); }
    // The minimap also uses this for the outline of the visible area and, with its own alpha, for
    // the fill.
    QColor activeStroke() const { return pick("#1c1917", "#fafaf9"); }
    QColor placeholder() const { return pick("#6c665b", "#a8a29e"); }
    QColor text() const { return pick("#292524", "#f5f5f4"); }
    // The minimap paints text nodes in this colour, so a change shows there too.
    QColor muted() const { return pick("#6c6560", "#d6d3d1"); }
    QColor faint() const { return pick("#6b6561", "#928b86"); }
    QColor toolbarPanel() const {
        // The colours of panel() at alpha 245, about 96 % opaque.
        return pick(QColor(251, 250, 247, 245), QColor(31, 29, 26, 245));
    }
    QColor toolbarBorder() const { return pick("#d6d3ca", "#44403c"); }
    QColor toolbarItem() const { return pick("#57534e", "#d6d3d1"); }
    QColor toolbarItemHover() const { return pick("#e7e5df", "#292524"); }
    QColor toolbarActiveBg() const { return pick("#e7e5df", "#3a3631"); }
    QColor toolbarActiveText() const { return pick("#292524", "#f5f5f4"); }
    // Does not go through pick(), which is what allows its property to be CONSTANT. A version that
    // differs by theme would need the change signal.
    QColor accent() const { return QColor(0x11, 0x6c, 0xff); }
    QColor danger() const { return pick("#b91c1c", "#f87171"); }

signals:
    void changed();

private:
    QColor pick(const QColor &light, const QColor &dark) const { return m_dark ? dark : light; }

    // Starts dark, so setDark(true) on a new theme emits nothing.
    bool m_dark = true;
};
