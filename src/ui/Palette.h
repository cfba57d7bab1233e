#pragma once

#include <QColor>

// Every colour the interface uses, for one theme mode. The two tables live in Palette.cpp.
struct Palette {
    QColor primary;
    QColor primaryHover;
    QColor textOnPrimary;
    QColor menuItemActiveBackground;
    QColor menuItemSelectedText;
    QColor optionHoverBackground;
    QColor optionSelectedBackground;
    QColor optionSelectedText;
    QColor tableRowSelected;
    QColor tableRowSelectedHover;

    QColor windowBackground;
    QColor surface;
    QColor surfaceRaised;
    QColor border;
    QColor borderStrong;
    QColor text;
    QColor textSecondary;
    QColor textTertiary;
    QColor placeholder;
    // Danger as text and icon colour on the page's surfaces.
    QColor danger;
    QColor dangerHover;
    // Filled danger buttons: dark enough for white text in both modes.
    QColor dangerFill;
    QColor dangerFillHover;
    QColor textOnDanger;
    QColor success;
    QColor warning;
    QColor segmentActive;
    QColor track;
    QColor thumb;
    QColor overlay;
    QColor focusRing;
    QColor shadow;
    // Opacity of a tag's tone over the surface beneath it.
    double tagTintAlpha;

    static const Palette &light();
    static const Palette &dark();
};
