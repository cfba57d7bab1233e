// Every text colour of the theme tables against every background it is drawn on, in both
// modes: the interface palette, the canvas palette and the chip colours of model tags.
#include "CanvasTheme.h"
#include "Contrast.h"
#include "MembershipTier.h"
#include "ModelDisplay.h"
#include "Palette.h"
#include "Theme.h"

#include <QTest>

namespace {

// The two strings only label the row in the test output; the two colours are what gets measured.
// Initialisers that stop after four values take the default minimum, so a stricter or looser pair
// needs a fifth value.
struct Pair {
    QString text;
    QColor foreground;
    QString background;
    QColor backgroundColor;
    double minimum = Contrast::kNormalText;
};

QString mode(bool dark) {
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The interface palette: which text tokens sit on which backgrounds.
QList<Pair> interfacePairs(const Palette &p) {
    // Each of the eight texts is paired with each of the three backgrounds, which gives 24 pairs.
    // A token listed here must therefore be readable on all three page surfaces.
    const QList<std::pair<QString, QColor>> pageTexts{
        {"text", p.text},
        {"textSecondary", p.textSecondary},
        {"textTertiary", p.textTertiary},
        {"placeholder", p.placeholder},
        {"link", p.primary},
        {"danger", p.danger},
        {"success", p.success},
        {"warning", p.warning},
    };
    const QList<std::pair<QString, QColor>> pageBackgrounds{
        {"windowBackground", p.windowBackground},
        {"surface", p.surface},
        {"surfaceRaised", p.surfaceRaised},
    };
    QList<Pair> pairs;
    for (const auto &[textName, text] : pageTexts) {
        for (const auto &[backgroundName, background] : pageBackgrounds)
            pairs.append({textName, text, backgroundName, background});
    }
    // Any of these three texts may land on any of the three row states, for example a selected
    // option that is also hovered, so the full 3 by 3 grid is listed.
    for (const auto &[textName, text] :
         QList<std::pair<QString, QColor>>{{"text", p.text},
                                           {"menuItemSelectedText", p.menuItemSelectedText},
                                           {"optionSelectedText", p.optionSelectedText}}) {
        pairs.append({textName, text, "menuItemActiveBackground", p.menuItemActiveBackground});
        pairs.append({textName, text, "optionHoverBackground", p.optionHoverBackground});
        pairs.append({textName, text, "optionSelectedBackground", p.optionSelectedBackground});
    }
    for (const auto &[textName, text] :
         QList<std::pair<QString, QColor>>{{"text", p.text}, {"textSecondary", p.textSecondary}}) {
        // The row fill is blended over the window background first, because the ratio has to be
        // taken against the colour that ends up on screen, not against the raw tint.
        pairs.append({textName, text, "tableRowSelected",
                      Contrast::over(p.tableRowSelected, p.windowBackground)});
        pairs.append({textName, text, "tableRowSelectedHover",
                      Contrast::over(p.tableRowSelectedHover, p.windowBackground)});
    }
    pairs.append({"text", p.text, "segmentActive", p.segmentActive});
    pairs.append({"textOnPrimary", p.textOnPrimary, "primary", p.primary});
    pairs.append({"textOnPrimary", p.textOnPrimary, "primaryHover", p.primaryHover});
    pairs.append({"textOnDanger", p.textOnDanger, "dangerFill", p.dangerFill});
    pairs.append({"textOnDanger", p.textOnDanger, "dangerFillHover", p.dangerFillHover});
    return pairs;
}

// The canvas palette: node and panel texts on the board, the node and panel fills and the
// toolbars.
QList<Pair> canvasPairs(const CanvasTheme &t) {
    QList<Pair> pairs;
    const QList<std::pair<QString, QColor>> texts{
        {"text", t.text()},
        {"label", t.label()},
        {"muted", t.muted()},
        {"faint", t.faint()},
        {"placeholder", t.placeholder()},
        {"danger", t.danger()},
    };
    // The toolbar panel is the one entry blended over the board before measuring; the others are
    // taken as the theme returns them. Six texts on four backgrounds give 24 pairs.
    const QList<std::pair<QString, QColor>> backgrounds{
        {"background", t.background()},
        {"panel", t.panel()},
        {"fill", t.fill()},
        {"toolbarPanel", Contrast::over(t.toolbarPanel(), t.background())},
    };
    for (const auto &[textName, text] : texts) {
        for (const auto &[backgroundName, background] : backgrounds)
            pairs.append({textName, text, backgroundName, background});
    }
    // Same blend as in the list above, repeated because the toolbar's own texts are not part of
    // the grid and are paired one by one.
    const QColor toolbar = Contrast::over(t.toolbarPanel(), t.background());
    pairs.append({"toolbarItem", t.toolbarItem(), "toolbarPanel", toolbar});
    pairs.append({"toolbarItem", t.toolbarItem(), "toolbarItemHover", t.toolbarItemHover()});
    pairs.append(
        {"toolbarActiveText", t.toolbarActiveText(), "toolbarActiveBg", t.toolbarActiveBg()});
    // White is not a theme token, so it is written out here; a change of accent colour is checked
    // against it through this pair.
    pairs.append({"white badge text", QColor(Qt::white), "accent", t.accent()});
    return pairs;
}

// The membership badge: white text on both ends of each tier's gradient.
QList<Pair> membershipPairs() {
    QList<Pair> pairs;
    // Each level adds two rows. The trailing space in the name keeps the row readable: level 2
    // gives "level 2 gradientFrom" and "level 2 gradientTo".
    for (const int level : {1, 2, 3}) {
        MembershipTier tier;
        tier.setLevel(QVariantMap{{"name", "会员"}, {"level", level}});
        const QString name = QStringLiteral("level %1 ").arg(level);
        pairs.append({"white", QColor(Qt::white), name + "gradientFrom", tier.gradientFrom()});
        pairs.append({"white", QColor(Qt::white), name + "gradientTo", tier.gradientTo()});
    }
    return pairs;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a `_data` twin once per row of that
// twin. The tests share no fixture, so each one builds the themes it needs and can run alone.
class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void knownRatios_data();
    void knownRatios();
    void everyPairReadsWell_data();
    void everyPairReadsWell();
    void chipTextReadsWell_data();
    void chipTextReadsWell();
    void readableToneKeepsAReadableTone();
};

// Column names and types must match the QFETCH calls in knownRatios(), since the lookup is by name
// at run time and a mismatch fails there, not at compile time.
void ContrastTest::knownRatios_data() {
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("expected");

    // The two ends of the scale. With luminance 1 for white and 0 for black the ratio is (1 +
    // 0.05) / (0 + 0.05) = 21, and equal colours always give 1.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0x77, 0x77, 0x77) << QColor(0x77, 0x77, 0x77) << 1.0;
    QTest::newRow("white on red 500") << QColor(Qt::white) << QColor(0xef, 0x44, 0x44) << 3.76;
    // Worked through: 0x73 is 0.451 of full scale, its linear luminance is about 0.171, and 1.05 /
    // 0.221 gives 4.74.
    QTest::newRow("grey 73 on white") << QColor(0x73, 0x73, 0x73) << QColor(Qt::white) << 4.74;
    // Half-transparent black over white is the middle grey #7f7f7f.
    QTest::newRow("alpha blends over the background")
        << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
}

void ContrastTest::knownRatios() {
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, expected);
    // The expected values are rounded to two decimals, so the tolerance only has to absorb that
    // rounding.
    QVERIFY2(qAbs(Contrast::ratio(foreground, background) - expected) < 0.02,
             qPrintable(QString::number(Contrast::ratio(foreground, background))));
    // A translucent foreground must give the same ratio whether ratio() blends it or the caller
    // does so beforehand. Only the alpha row really exercises this, as blending leaves an opaque
    // foreground unchanged.
    QVERIFY(qAbs(Contrast::ratio(foreground, background) -
                 Contrast::ratio(Contrast::over(foreground, background), background)) < 1e-9);
}

void ContrastTest::everyPairReadsWell_data() {
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("minimum");

    // Each mode contributes 42 interface and 28 canvas rows; with the six badge rows that makes
    // 146. The mode leads the row name so that a failure tells which table to edit.
    for (const bool dark : {false, true}) {
        const Palette &palette = dark ? Palette::dark() : Palette::light();
        for (const Pair &pair : interfacePairs(palette)) {
            QTest::addRow("%s interface %s on %s", qPrintable(mode(dark)), qPrintable(pair.text),
                          qPrintable(pair.background))
                << pair.foreground << pair.backgroundColor << pair.minimum;
        }
        // The mode has to be set before canvasPairs() is called, because the pairs hold copies of
        // the colours and would not follow a later switch.
        CanvasTheme canvas;
        canvas.setDark(dark);
        for (const Pair &pair : canvasPairs(canvas)) {
            QTest::addRow("%s canvas %s on %s", qPrintable(mode(dark)), qPrintable(pair.text),
                          qPrintable(pair.background))
                << pair.foreground << pair.backgroundColor << pair.minimum;
        }
    }
    // Outside the mode loop because the tiers are built without a mode; inside it the same six
    // rows would appear twice.
    for (const Pair &pair : membershipPairs()) {
        QTest::addRow("membership badge %s on %s", qPrintable(pair.text),
                      qPrintable(pair.background))
            << pair.foreground << pair.backgroundColor << pair.minimum;
    }
}

void ContrastTest::everyPairReadsWell() {
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, minimum);
    const double ratio = Contrast::ratio(foreground, background);
    // The limit itself passes. name() leaves out alpha, so a translucent foreground is printed as
    // if it were opaque while the ratio shown is the blended one.
    QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2: %3 < %4")
                                              .arg(foreground.name(), background.name())
                                              .arg(ratio, 0, 'f', 2)
                                              .arg(minimum)));
}

// Chips draw their text in the readable form of their tone on the tone's tint over any page
// surface: the status tones of the palette, the model tag colours and the membership chip.
void ContrastTest::chipTextReadsWell_data() {
    // The mode travels as a string because that is what Theme::setMode() takes; the test then
    // builds its own theme from it.
    QTest::addColumn<QString>("themeMode");
    QTest::addColumn<QColor>("tone");

    for (const bool dark : {false, true}) {
        const Palette &palette = dark ? Palette::dark() : Palette::light();
        // Eleven tones in two modes make 22 rows, and each row is checked on three surfaces. The
        // status tones come from the palette of the mode, while the membership tone is one literal
        // used in both.
        const QList<std::pair<QString, QColor>> tones{
            {"success", palette.success},
            {"warning", palette.warning},
            {"danger", palette.danger},
            {"info", palette.primary},
            {"model tag blue", ModelDisplay::tagColor("blue")},
            {"model tag amber", ModelDisplay::tagColor("amber")},
            {"model tag green", ModelDisplay::tagColor("green")},
            {"model tag purple", ModelDisplay::tagColor("purple")},
            {"model tag red", ModelDisplay::tagColor("red")},
            {"model tag gray", ModelDisplay::tagColor("gray")},
            {"membership level", QColor(0xd9, 0x77, 0x06)},
        };
        for (const auto &[name, tone] : tones)
            QTest::addRow("%s %s", qPrintable(mode(dark)), qPrintable(name)) << mode(dark) << tone;
    }
}

void ContrastTest::chipTextReadsWell() {
    QFETCH(QString, themeMode);
    QFETCH(QColor, tone);
    // A local theme keeps the mode change inside this row. The mode must be set before the
    // palette, the tint strength and the readable tone are read, since all three are taken from
    // this object.
    Theme theme(nullptr);
    theme.setMode(themeMode);
    const Palette &p = theme.palette();
    QColor tint = tone;
    tint.setAlphaF(static_cast<float>(theme.tagTintAlpha()));
    // Computed once, outside the loop: a single text colour has to work on the chip over all three
    // surfaces.
    const QColor text = theme.readableTone(tone);
    for (const QColor &surface : {p.windowBackground, p.surface, p.surfaceRaised}) {
        const QColor chip = Contrast::over(tint, surface);
        const double ratio = Contrast::ratio(text, chip);
        QVERIFY2(ratio >= Contrast::kNormalText, qPrintable(QStringLiteral("%1 on %2: %3")
                                                                .arg(text.name(), chip.name())
                                                                .arg(ratio, 0, 'f', 2)));
    }
}

// A tone that already reads well is kept as it is; one that does not moves towards the ink
// only as far as needed.
void ContrastTest::readableToneKeepsAReadableTone() {
    const QList<QColor> white{QColor(Qt::white)};
    const QColor darkRed(0x99, 0x1b, 0x1b);
    // Here the result must equal the input. Comparing names compares the RGB values as hex text,
    // which also makes a failure easy to read.
    QCOMPARE(Contrast::readableTone(darkRed, 0.1, white, Qt::black).name(), darkRed.name());

    const QColor amber(0xf5, 0x9e, 0x0b);
    const QColor adjusted = Contrast::readableTone(amber, 0.1, white, Qt::black);
    // Pure ink would pass the ratio check too, so these two lines rule it out: the result must not
    // be black, and red above blue shows that the amber hue survived.
    QVERIFY(adjusted != Qt::black);
    QVERIFY(adjusted.red() > adjusted.blue());
    // Alpha 26 of 255 is about 0.102, matching the 0.1 tint passed above. Over white, amber then
    // becomes roughly #fef5e6, the background the adjusted text is measured on.
    QVERIFY(Contrast::ratio(adjusted, Contrast::over(QColor(0xf5, 0x9e, 0x0b, 26), Qt::white)) >=
            Contrast::kNormalText);
}

QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
