/*
 * Checks the colours Theme gives for its light and dark modes and the font families FontStack
 * picks. Colours are read by property name through the meta-object, so the role strings in the
 * tables must equal Theme's property names. Some tests compare fixed values, while others check
 * rules that hold for a whole set, such as a valid colour for each token or a minimum contrast for
 * a pair. The font tests pass made-up lists of installed families to FontStack, then check Theme
 * against the fonts really present, where the outcome depends on the machine.
 */
#include "FontStack.h"
#include "Theme.h"

#include <QFontDatabase>
#include <QImage>
#include <QMetaProperty>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright it looks, giving 0 for black and 1 for white. For #171717 each channel is 23 / 255 =
// 0.090, which becomes about 0.0086 and, the weights adding up to 1, so does the result.
double luminance(const QColor &c) {
    auto channel = [](double v) {
        // Very dark values use the straight part of the sRGB curve, the rest use the power part.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG contrast ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05). The
// lighter colour goes on top, so the argument order does not matter. Alpha plays no part, so the
// result describes opaque colours.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An unknown name gives an invalid QVariant and so an invalid QColor, not an error.
QColor token(const Theme &theme, const char *name) {
    return theme.property(name).value<QColor>();
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void fixedRoles_data();
    void fixedRoles();
    void everyColourTokenIsSetInBothModes();
    void modeSwitchNotifiesOnlyOnChange();
    void readableContrast_data();
    void readableContrast();
    void fontStackResolution_data();
    void fontStackResolution();
    void fontFamilyIsInstalled();
    void emojiFallback_data();
    void emojiFallback();
    void emojiDrawInColour();
};

void ThemeTest::fixedRoles_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");

    // The role serves both as the row's tag and as the property name to read, so a failure names
    // the token.
    auto row = [](const char *role, QColor light, QColor dark) {
        QTest::newRow(role) << QString::fromLatin1(role) << light << dark;
    };
    // Translucent overlays: fromRgbF() takes fractions from 0 to 1, so grey level 17 is written as
    // 17 / 255 beside an alpha of 0.05.
    const QColor lightSelected = QColor::fromRgbF(17 / 255.0, 17 / 255.0, 17 / 255.0, 0.05);
    const QColor lightSelectedHover = QColor::fromRgbF(17 / 255.0, 17 / 255.0, 17 / 255.0, 0.08);
    row("primary", QColor("#171717"), QColor("#fafafa"));
    row("info", QColor("#171717"), QColor("#fafafa"));
    row("link", QColor("#171717"), QColor("#fafafa"));
    row("linkPressed", QColor("#171717"), QColor("#fafafa"));
    row("primaryHover", QColor("#000000"), QColor("#ffffff"));
    row("linkHover", QColor("#000000"), QColor("#ffffff"));
    row("textOnPrimary", QColor("#ffffff"), QColor("#171717"));
    row("menuItemActiveBackground", QColor("#f5f5f5"), QColor("#262626"));
    row("menuItemSelectedText", QColor("#171717"), QColor("#fafafa"));
    row("optionHoverBackground", QColor("#f5f5f5"), QColor("#262626"));
    row("optionSelectedBackground", QColor("#f0f0f0"), QColor("#333333"));
    row("optionSelectedText", QColor("#171717"), QColor("#fafafa"));
    row("tableRowSelected", lightSelected, QColor::fromRgbF(1, 1, 1, 0.08));
    row("tableRowSelectedHover", lightSelectedHover, QColor::fromRgbF(1, 1, 1, 0.12));
    row("windowBackground", QColor("#ffffff"), QColor("#0a0a0a"));
}

void ThemeTest::fixedRoles() {
    QFETCH(QString, role);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);

    Theme theme(nullptr);
    const QByteArray name = role.toLatin1();
    theme.setMode(QStringLiteral("light"));
    // rgba() compares 8-bit channels including alpha. Comparing QColor objects would also involve
    // their colour spec and finer internal precision.
    QCOMPARE(token(theme, name).rgba(), light.rgba());
    // The same object is switched, so this also shows that the colours follow a later mode change.
    theme.setMode(QStringLiteral("dark"));
    QCOMPARE(token(theme, name).rgba(), dark.rgba());
}

void ThemeTest::everyColourTokenIsSetInBothModes() {
    Theme theme(nullptr);
    const QMetaObject *mo = theme.metaObject();
    int tokens = 0;
    for (const QString &mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme.setMode(mode);
        // Starting at propertyOffset() leaves out inherited properties such as objectName. New
        // colour properties of Theme are covered without touching this test.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            if (p.metaType() != QMetaType::fromType<QColor>())
                continue;
            ++tokens;
            QVERIFY2(p.read(&theme).value<QColor>().isValid(),
                     qPrintable(mode + QLatin1Char(' ') + QLatin1String(p.name())));
            // QML bindings re-evaluate on the notify signal, so a token without it would keep its
            // old colour after a mode switch. A property with no notify signal has index -1, which
            // gives an empty name and fails here too.
            QCOMPARE(mo->method(p.notifySignalIndex()).name(), QByteArray("changed"));
        }
    }
    // Guards against a type filter that matches nothing, which would let the loop pass without
    // checking a token.
    QVERIFY(tokens > 0);
}

void ThemeTest::modeSwitchNotifiesOnlyOnChange() {
    Theme theme(nullptr);
    QCOMPARE(theme.mode(), QStringLiteral("dark"));
    QVERIFY(theme.dark());
    QSignalSpy spy(&theme, &Theme::changed);

    theme.setMode(QStringLiteral("dark"));
    QCOMPARE(spy.count(), 0);
    theme.setMode(QStringLiteral("light"));
    // One signal covers the whole switch, however many tokens change.
    QCOMPARE(spy.count(), 1);
    QVERIFY(!theme.dark());
    QCOMPARE(theme.property("mode").toString(), QStringLiteral("light"));

    // An unknown mode is ignored: no signal, and the theme stays light.
    theme.setMode(QStringLiteral("sepia"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(theme.mode(), QStringLiteral("light"));
}

// The minimums follow WCAG where it has a level: 7.0 is the enhanced level for text, 4.5 the
// normal one, and 3.0 the one for interface parts such as a focus ring.
void ThemeTest::readableContrast_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");
    QTest::addColumn<double>("minimum");

    for (const char *mode : {"light", "dark"}) {
        // Including the mode keeps tags unique, since the same pairs are added once for light and
        // once for dark.
        auto row = [mode](const char *fg, const char *bg, double min) {
            QTest::addRow("%s %s on %s", mode, fg, bg)
                << QString::fromLatin1(mode) << QString::fromLatin1(fg) << QString::fromLatin1(bg)
                << min;
        };
        row("text", "windowBackground", 7.0);
        row("text", "surface", 7.0);
        row("textSecondary", "windowBackground", 4.5);
        row("textSecondary", "surfaceRaised", 4.5);
        row("textTertiary", "windowBackground", 4.5);
        row("textOnPrimary", "primary", 4.5);
        row("menuItemSelectedText", "menuItemActiveBackground", 4.5);
        row("optionSelectedText", "optionSelectedBackground", 4.5);
        row("textOnDanger", "dangerFill", 4.5);
        row("textOnDanger", "dangerFillHover", 4.5);
        row("danger", "windowBackground", 4.0);
        row("focusRing", "windowBackground", 3.0);
    }
}

void ThemeTest::readableContrast() {
    QFETCH(QString, mode);
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QFETCH(double, minimum);

    Theme theme(nullptr);
    theme.setMode(mode);
    const double ratio =
        contrast(token(theme, foreground.toLatin1()), token(theme, background.toLatin1()));
    QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("contrast %1").arg(ratio, 0, 'f', 2)));
}

void ThemeTest::fontStackResolution_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("first of the stack wins")
        << QStringList{"Helvetica Neue", "PingFang SC", "SF Pro Display"} << "SF Pro Display";
    QTest::newRow("order of the stack, not of the system")
        << QStringList{"Helvetica Neue", "Microsoft YaHei"} << "Microsoft YaHei";
    // Matching ignores case, but the result carries the stack's spelling, not the system's.
    QTest::newRow("case-insensitive") << QStringList{"pingfang sc"} << "PingFang SC";
    QTest::newRow("Linux CJK fallback")
        << QStringList{"DejaVu Sans", "Noto Sans CJK SC"} << "Noto Sans CJK SC";
    // With no match, resolve() returns the fallback that fontStackResolution() passes in.
    QTest::newRow("nothing known") << QStringList{"DejaVu Sans"} << "fallback-sans";
    QTest::newRow("no fonts") << QStringList{} << "fallback-sans";
}

void ThemeTest::fontStackResolution() {
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);
    // Uses the real preferred() list, so reordering that list can change the expected families
    // above.
    QCOMPARE(FontStack::resolve(FontStack::preferred(), installed, QStringLiteral("fallback-sans")),
             expected);
}

void ThemeTest::fontFamilyIsInstalled() {
    Theme theme(nullptr);
    const QString family = theme.fontFamily();
    QVERIFY(!family.isEmpty());
    QVERIFY2(QFontDatabase::families().contains(family, Qt::CaseInsensitive), qPrintable(family));
    // The empty fallback makes resolve() return an empty string when none of the first five stack
    // entries is installed. Only then is the CJK family required. The 5 depends on the order in
    // preferred(), so it has to be adjusted when entries are added ahead of that family.
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")) &&
        FontStack::resolve(FontStack::preferred().mid(0, 5), QFontDatabase::families(), {})
            .isEmpty()) {
        QCOMPARE(family, QStringLiteral("Noto Sans CJK SC"));
    }
}

void ThemeTest::emojiFallback_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("Linux colour emoji")
        << QStringList{"DejaVu Sans", "Noto Color Emoji", "Noto Sans CJK SC"}
        << QStringList{"Noto Color Emoji"};
    // Unlike resolve(), fallbacks() returns each match, in its own order and spelling: the Segoe
    // family is installed first here but comes out second.
    QTest::newRow("preference order, any case")
        << QStringList{"segoe ui emoji", "Noto Color Emoji"}
        << QStringList{"Noto Color Emoji", "Segoe UI Emoji"};
    // Symbola draws emoji without colour, so it must not be offered, and the list stays empty.
    QTest::newRow("only monochrome symbols")
        << QStringList{"DejaVu Sans", "Symbola"} << QStringList{};
}

void ThemeTest::emojiFallback() {
    QFETCH(QStringList, installed);
    QFETCH(QStringList, expected);
    QCOMPARE(FontStack::fallbacks(installed), expected);
}

// With the colour emoji font installed (the install script puts it there), an emoji in the
// interface font comes out in colour, not as a grey outline.
void ThemeTest::emojiDrawInColour() {
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        QSKIP("the colour emoji font is not installed");
    Theme theme(nullptr);
    // Checked before drawing, so a missing substitution is reported as such and not as a low pixel
    // count.
    QVERIFY(QFont::substitutes(theme.fontFamily())
                .contains(QStringLiteral("Noto Color Emoji"), Qt::CaseInsensitive));

    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // White ground and a black pen have no saturation, so colour in the image has to come from the
    // glyph.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(theme.fontFamily());
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("😀"));
    painter.end();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Saturation runs from 0 to 255 and is 0 for black, white and grey, so a grey outline
            // does not count.
            if (image.pixelColor(x, y).hsvSaturation() > 100)
                ++coloured;
        }
    }
    QVERIFY2(coloured > 100, qPrintable(QString::number(coloured)));
}

// Theme and the font database need a running QGuiApplication, which QTEST_MAIN creates when Qt GUI
// is linked.
QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
