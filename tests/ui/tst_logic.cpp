/*
 * Exercises the logic behind the interface controls: how NumberValue parses, rounds, clamps and
 * steps, how Options searches and steps through value/label lists, and whether IconLibrary
 * drawings take a tint. The table-driven tests come in pairs: the _data slot declares columns and
 * fills rows, then the slot of the same name runs once per row and fetches the columns by name.
 * Each NumberValue test builds its own objects, so no number state passes from one test to
 * another. The icon test goes furthest, rendering each drawing into an image and inspecting its
 * pixels.
 */
#include "IconLibrary.h"
#include "NumberValue.h"
#include "Options.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QtTest>

class LogicTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds tests through the meta-object, so a function must be a private slot to run. A
    // slot ending in _data supplies rows and is not run as a test itself.
    void numberCommit_data();
    void numberCommit();
    void numberStepsStayInRange();
    void numberRangeChangeClampsValue();
    void numberSettingsInAnyOrder();
    void numberInputPattern_data();
    void numberInputPattern();
    void optionLookups();
    void optionStep_data();
    void optionStep();
    void everyIconIsAValidTintableDrawing();
    void unknownIconIsEmpty();
};

// Values are streamed in the order of the addColumn() calls and must match their types exactly.
// The double parameters convert literals such as 1 and 8, which would be rejected as ints if
// streamed straight into a double column.
static void commitRow(const char *tag, double min, double max, int decimals, const char *text,
                      bool ok, double value) {
    QTest::newRow(tag) << min << max << decimals << QString::fromUtf8(text) << ok << value;
}

void LogicTest::numberCommit_data() {
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    commitRow("integer", 1, 8, 0, "4", true, 4);
    commitRow("above maximum clamps", 1, 8, 0, "99", true, 8);
    commitRow("below minimum clamps", 1, 8, 0, "0", true, 1);
    commitRow("integer rounds a fraction", 1, 8, 0, "2.6", true, 3);
    commitRow("decimal", 0, 20, 1, "7.5", true, 7.5);
    // 7.46 to one place is 7.5, so the committed value itself is rounded, not only its text.
    commitRow("decimal rounds to its places", 0, 20, 1, "7.46", true, 7.5);
    commitRow("surrounding spaces", 0, 20, 0, " 12 ", true, 12);
    commitRow("negative", -10, 10, 0, "-3", true, -3);
    // The rejected rows expect 5 because numberCommit() assigns 5 before committing. A new row of
    // this kind needs a range that contains 5.
    commitRow("empty keeps the value", 0, 20, 0, "", false, 5);
    commitRow("sign only keeps the value", -10, 10, 0, "-", false, 5);
    commitRow("letters keep the value", 0, 20, 0, "abc", false, 5);
    commitRow("infinity keeps the value", 0, 20, 0, "inf", false, 5);
}

void LogicTest::numberCommit() {
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);

    NumberValue number;
    number.setMaximum(maximum);
    number.setMinimum(minimum);
    number.setDecimals(decimals);
    number.setValue(5);
    // The spy starts after the setup calls, so it counts only what commitText() emits.
    QSignalSpy changed(&number, &NumberValue::valueChanged);

    QCOMPARE(number.commitText(text), ok);
    QCOMPARE(number.value(), value);
    if (ok)
        QVERIFY(changed.count() >= 1); // the field must re-read even a clamped, unchanged value
    // This runs for refused input too: after "abc" the text must read "5" again.
    QCOMPARE(number.text(), QString::number(value, 'f', decimals));
}

void LogicTest::numberStepsStayInRange() {
    NumberValue number;
    number.setMinimum(0);
    number.setMaximum(2);
    number.setDecimals(1);
    number.setStep(0.5);
    number.setValue(1.5);

    number.stepBy(1);
    QCOMPARE(number.value(), 2.0);
    QVERIFY(number.atMaximum());
    number.stepBy(1);
    QCOMPARE(number.value(), 2.0);
    // Ten steps of 0.5 down from 2.0 would reach -3.0, so the value has to stop at the minimum.
    number.stepBy(-10);
    QCOMPARE(number.value(), 0.0);
    QVERIFY(number.atMinimum());
    QCOMPARE(number.text(), QStringLiteral("0.0"));

    // Repeated decimal steps must not drift (0.1 + 0.1 + 0.1 != 0.3 in binary).
    number.setStep(0.1);
    number.stepBy(1);
    number.stepBy(1);
    number.stepBy(1);
    QCOMPARE(number.text(), QStringLiteral("0.3"));
    QCOMPARE(number.value(), 0.3);
}

void LogicTest::numberRangeChangeClampsValue() {
    NumberValue number;
    number.setValue(50);
    number.setMaximum(10);
    QCOMPARE(number.value(), 10.0);
    // The minimum now lies above the maximum of 10. The value is expected to follow the minimum in
    // that case.
    number.setMinimum(20);
    QCOMPARE(number.value(), 20.0);
}

void LogicTest::numberSettingsInAnyOrder() {
    // QML may assign value before decimals and range; the value must not be fitted too early.
    NumberValue number;
    // Rounding to whole numbers here would lose the .5 before setDecimals(1) gets a chance to
    // allow it.
    number.setValue(7.5);
    number.setMaximum(20);
    number.setDecimals(1);
    QCOMPARE(number.value(), 7.5);
    QCOMPARE(number.text(), QStringLiteral("7.5"));

    NumberValue wide;
    wide.setValue(500);
    wide.setMaximum(1000);
    QCOMPARE(wide.value(), 500.0);

    // Once the user has moved it, the fitted value is what later range changes start from.
    wide.setMaximum(300);
    // The maximum of 300 has fitted 500 down to 300, and one step gives 299. Widening the range
    // afterwards must leave 299 and not bring 500 back.
    wide.stepBy(-1);
    wide.setMaximum(1000);
    QCOMPARE(wide.value(), 299.0);
}

void LogicTest::numberInputPattern_data() {
    QTest::addColumn<double>("minimum");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("digits") << 0.0 << 0 << "123" << true;
    // The pattern judges text while it is being typed, so it must let through steps on the way to
    // a number. Both "" here and "-" below are allowed, although commitText() refuses them.
    QTest::newRow("empty while typing") << 0.0 << 0 << "" << true;
    QTest::newRow("point in an integer field") << 0.0 << 0 << "1." << false;
    QTest::newRow("minus when negatives are not allowed") << 0.0 << 0 << "-1" << false;
    QTest::newRow("minus when negatives are allowed") << -5.0 << 0 << "-" << true;
    QTest::newRow("trailing point in a decimal field") << 0.0 << 2 << "1." << true;
    QTest::newRow("as many places as allowed") << 0.0 << 2 << "1.25" << true;
    QTest::newRow("one place too many") << 0.0 << 2 << "1.255" << false;
    // A number parser would take "1e3" as 1000, so the pattern has to keep the exponent out.
    QTest::newRow("letters") << 0.0 << 2 << "1e3" << false;
}

void LogicTest::numberInputPattern() {
    QFETCH(double, minimum);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(bool, allowed);

    NumberValue number;
    number.setMinimum(minimum);
    number.setDecimals(decimals);
    QVERIFY(number.inputPattern().isValid());
    // match() searches for the pattern anywhere in the text. The pattern must therefore be
    // anchored at both ends, or "1.255" would pass on its "1.25" part.
    QCOMPARE(number.inputPattern().match(text).hasMatch(), allowed);
}

// Mixes string values with the integer 3, so that lookups are checked against both types in one
// list.
static QVariantList ratios() {
    auto option = [](const QVariant &value, const QString &label) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
    };
    return {option(QStringLiteral("1:1"), QStringLiteral("方形")),
            option(QStringLiteral("4:3"), QStringLiteral("横幅")), option(3, QStringLiteral("三"))};
}

void LogicTest::optionLookups() {
    QCOMPARE(Options::indexOf(ratios(), QStringLiteral("4:3")), 1);
    QCOMPARE(Options::indexOf(ratios(), 3), 2);
    QCOMPARE(Options::indexOf(ratios(), QStringLiteral("16:9")), -1);
    QCOMPARE(Options::indexOf({}, 1), -1);
    QCOMPARE(Options::labelOf(ratios(), QStringLiteral("1:1")), QStringLiteral("方形"));
    QCOMPARE(Options::labelOf(ratios(), QVariant()), QString());
}

void LogicTest::optionStep_data() {
    QTest::addColumn<QVariant>("from");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QVariant>("expected");

    // QVariant built from a char literal holds a QString, which is why it can equal the values in
    // ratios().
    QTest::newRow("next") << QVariant("1:1") << 1 << QVariant("4:3");
    QTest::newRow("previous") << QVariant("4:3") << -1 << QVariant("1:1");
    QTest::newRow("stops at the end") << QVariant(3) << 1 << QVariant(3);
    QTest::newRow("stops at the start") << QVariant("1:1") << -1 << QVariant("1:1");
    // An invalid QVariant matches no option, and a step forward from there must land on index 0.
    QTest::newRow("nothing chosen yet picks the first") << QVariant() << 1 << QVariant("1:1");
}

void LogicTest::optionStep() {
    QFETCH(QVariant, from);
    QFETCH(int, delta);
    QFETCH(QVariant, expected);
    QCOMPARE(Options::step(ratios(), from, delta), expected);
    // With no options there is nothing to land on, so the result is an invalid QVariant whatever
    // the row's start and delta.
    QVERIFY(!Options::step({}, from, delta).isValid());
}

void LogicTest::everyIconIsAValidTintableDrawing() {
    // Opaque, with three different channel values, so swapped channels would show up as a wrong
    // colour.
    const QColor tint(0xe0, 0x10, 0x30);
    for (const QString &name : IconLibrary::names()) {
        const QByteArray svg = IconLibrary::tintedSvg(name, tint);
        QVERIFY2(!svg.isEmpty(), qPrintable(name));
        // A leftover currentColor means that some shape did not receive the tint.
        QVERIFY2(!svg.contains("currentColor"), qPrintable(name));
        QSvgRenderer renderer(svg);
        QVERIFY2(renderer.isValid(), qPrintable(name));
        QCOMPARE(renderer.viewBoxF(), QRectF(0, 0, 24, 24));

        // Twice the 24-unit view box, so one drawing unit covers two pixels and strokes have solid
        // pixels inside their soft edges.
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Edge pixels are partly transparent, and premultiplied 8-bit storage loses colour
                // precision there. Only fully opaque pixels are compared.
                if (c.alpha() < 255)
                    continue;
                ++inked;
                // Overlapping anti-aliased strokes may round a channel by one or two.
                const bool tinted = std::abs(c.red() - tint.red()) <= 2 &&
                                    std::abs(c.green() - tint.green()) <= 2 &&
                                    std::abs(c.blue() - tint.blue()) <= 2;
                // The tint's red is 224, so 222 to 226 passes.
                QVERIFY2(tinted,
                         qPrintable(name + QStringLiteral(" has an untinted pixel ") + c.name()));
            }
        }
        // A blank drawing has no pixel to fail the colour check, so at least 21 of the 2304 pixels
        // must be solid.
        QVERIFY2(inked > 20, qPrintable(name + QStringLiteral(" draws almost nothing")));
    }
}

void LogicTest::unknownIconIsEmpty() {
    QVERIFY(IconLibrary::tintedSvg(QStringLiteral("no-such-icon"), Qt::red).isEmpty());
    QVERIFY(!IconLibrary::contains(QStringLiteral("no-such-icon")));
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// below or the program will not link.
QTEST_MAIN(LogicTest)
#include "tst_logic.moc"
