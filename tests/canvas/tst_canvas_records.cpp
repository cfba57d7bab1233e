/*
 * Checks how board records are read from JSON, written back and created with defaults, using plain
 * values and no window or storage. Reading gives a result that holds either a record or an error
 * text, and the tests look at both sides. Several tests are tables: a function ending in _data
 * supplies rows, and its partner runs once per row. Together they fix the stored format, so a
 * change that breaks one of them may also affect boards already saved.
 */
#include "CanvasRecords.h"

#include <QJsonDocument>
#include <QTest>

namespace {
// Text that is not valid JSON gives an empty object and no error, so a slip in a literal shows up
// as missing members.
QJsonObject parse(const char *json) {
    return QJsonDocument::fromJson(json).object();
}
} // namespace

// The shared board records: exact keys, unknown members carried through, defaults, counts.
class CanvasRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Extra members sit at several depths: futureField on the board, z in the position, custom in
    // the metadata, locked on the node, label on the connection and animate in the viewport.
    // Reading must keep them all for the final comparison to hold. The link to "n2", which has no
    // node here, is kept as well.
    void projectRoundTripsUnknownMembers() {
        const QJsonObject stored = parse(
            "{ \"id\": \"p\", \"title\": \"板\", \"createdAt\": \"2024-01-01T00:00:00.000Z\", "
            "\"updatedAt\": \"2024-01-02T00:00:00.000Z\", \"futureField\": {\"a\": [1, 2]}, "
            "\"nodes\": [{\"id\": \"n1\", \"type\": \"image\", \"title\": \"New Generation\", "
            "\"position\": {\"x\": 1.5, \"y\": -2, \"z\": 9}, \"width\": 340, \"height\": 240, "
            "\"metadata\": {\"content\": \"file:///a\", \"status\": \"success\", \"storageKey\": "
            "\"image:x\", \"custom\": true}, \"locked\": true}], \"connections\": [{\"id\": "
            "\"conn-1\", \"fromNodeId\": \"n1\", \"toNodeId\": \"n2\", \"label\": \"x\"}], "
            "\"chatSessions\": [{\"id\": \"c\", \"messages\": [{\"role\": \"user\", "
            "\"references\": []}]}], \"activeChatId\": \"c\", \"backgroundMode\": \"dots\", "
            "\"showImageInfo\": true, \"viewport\": {\"x\": 10, \"y\": 20, \"k\": 0.5, "
            "\"animate\": false} }");
        const auto project = CanvasProject::fromJson(stored);
        QVERIFY(project.ok());
        QCOMPARE(project.value().nodes.size(), 1);
        QCOMPARE(project.value().nodes[0].storageKey(), QStringLiteral("image:x"));
        QCOMPARE(project.value().viewport.k, 0.5);
        QCOMPARE(project.value().activeChatId, std::optional<QString>("c"));
        // Compares whole objects, so a lost, added or altered member fails. The order of keys does
        // not matter.
        QCOMPARE(project.value().toJson(), stored);
    }

    // An empty object is a valid board. The defaults are read from the written JSON, so they are
    // also what gets stored.
    void absentMembersTakeDefaults() {
        const auto project = CanvasProject::fromJson(QJsonObject{});
        QVERIFY(project.ok());
        const QJsonObject json = project.value().toJson();
        QCOMPARE(json.value("backgroundMode").toString(), QStringLiteral("lines"));
        QCOMPARE(json.value("showImageInfo").toBool(), false);
        // A missing key would be undefined, for which isNull() is false. This therefore proves
        // that the key is written with an explicit null.
        QVERIFY(json.value("activeChatId").isNull());
        QCOMPARE(json.value("viewport").toObject(), (QJsonObject{{"x", 0}, {"y", 0}, {"k", 1}}));
        QCOMPARE(json.value("nodes").toArray(), QJsonArray());
    }

    // Each row spoils one spot and leaves out the rest, which is allowed, so the failure must come
    // from that spot. A missing id is an error for a node, although the board itself may lack one.
    void membersOfTheWrongTypeFail_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("title number") << QByteArray("{\"title\": 3}");
        QTest::newRow("nodes object") << QByteArray("{\"nodes\": {}}");
        QTest::newRow("node not object") << QByteArray("{\"nodes\": [1]}");
        QTest::newRow("node without id") << QByteArray("{\"nodes\": [{\"type\": \"image\"}]}");
        QTest::newRow("position text")
            << QByteArray("{\"nodes\": [{\"id\": \"a\", \"position\": \"0,0\"}]}");
        QTest::newRow("width text")
            << QByteArray("{\"nodes\": [{\"id\": \"a\", \"width\": \"10\"}]}");
        QTest::newRow("metadata list")
            << QByteArray("{\"nodes\": [{\"id\": \"a\", \"metadata\": []}]}");
        QTest::newRow("connection ids") << QByteArray("{\"connections\": [{\"fromNodeId\": 1}]}");
        QTest::newRow("messages object") << QByteArray("{\"chatSessions\": [{\"messages\": {}}]}");
        QTest::newRow("active chat number") << QByteArray("{\"activeChatId\": 5}");
        QTest::newRow("show info text") << QByteArray("{\"showImageInfo\": \"yes\"}");
        QTest::newRow("viewport scale text") << QByteArray("{\"viewport\": {\"k\": \"1\"}}");
    }
    void membersOfTheWrongTypeFail() {
        QFETCH(QByteArray, json);
        const auto project = CanvasProject::fromJson(QJsonDocument::fromJson(json).object());
        QVERIFY(!project.ok());
        // The message is the same for all rows and does not say which member was wrong.
        QCOMPARE(project.error(), QStringLiteral("画布数据格式不正确"));
        // A value that is not an object at all is refused too, and is not treated as an empty
        // board.
        QVERIFY(!CanvasProject::fromJson(QJsonValue(QJsonArray())).ok());
    }

    void newNodesFollowTheDefaultsTable_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QJsonObject>("metadata");
        // The metadata shared by all kinds. Text nodes add a font size and configuration nodes a
        // generation mode.
        const QJsonObject base{{"content", ""}, {"status", "idle"}};
        QJsonObject text = base;
        text.insert("fontSize", 14);
        QJsonObject config = base;
        config.insert("generationMode", "image");
        QTest::newRow("image") << "image"
                               << "New Generation" << QSizeF(340, 240) << base;
        QTest::newRow("text") << "text"
                              << "Note" << QSizeF(340, 240) << text;
        QTest::newRow("config") << "config"
                                << "生成配置" << QSizeF(384, 300) << config;
        QTest::newRow("video") << "video"
                               << "Video" << QSizeF(420, 236) << base;
        QTest::newRow("audio") << "audio"
                               << "Audio" << QSizeF(340, 120) << base;
    }
    void newNodesFollowTheDefaultsTable() {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QSizeF, size);
        QFETCH(QJsonObject, metadata);
        // The given point is the centre of the new node, while position holds its top left corner.
        const auto node = CanvasNode::create(type, {1000, 500}, "id");
        QVERIFY(node);
        QCOMPARE(node->title, title);
        QCOMPARE(QSizeF(node->width, node->height), size);
        // For an image of 340 by 240 at (1000, 500) this is (830, 380), and for a configuration
        // node of 384 by 300 it is (808, 350).
        QCOMPARE(node->position, QPointF(1000 - size.width() / 2, 500 - size.height() / 2));
        // Exact equality, so a default added to one kind without a row change here fails.
        QCOMPARE(node->metadata, metadata);
    }

    // Kinds are matched by exact lower-case text. Anything else becomes Unknown, including "Image"
    // and the empty string.
    void nodeKindsRoundTripTheirStoredText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::newRow("text") << "text" << int(NodeKind::Text);
        QTest::newRow("image") << "image" << int(NodeKind::Image);
        QTest::newRow("video") << "video" << int(NodeKind::Video);
        QTest::newRow("audio") << "audio" << int(NodeKind::Audio);
        QTest::newRow("config") << "config" << int(NodeKind::Config);
        QTest::newRow("unknown kind") << "sticker" << int(NodeKind::Unknown);
        QTest::newRow("case matters") << "Image" << int(NodeKind::Unknown);
        QTest::newRow("empty") << "" << int(NodeKind::Unknown);
    }
    void nodeKindsRoundTripTheirStoredText() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        // QJsonObject keeps its keys sorted, so the compact bytes are the same however the object
        // was built and can be compared directly below.
        const QByteArray stored =
            QJsonDocument(QJsonObject{{"id", "n"},
                                      {"type", text},
                                      {"title", "t"},
                                      {"position", QJsonObject{{"x", 1}, {"y", 2}}},
                                      {"width", 3},
                                      {"height", 4},
                                      {"metadata", QJsonObject{{"content", "c"}}}})
                .toJson(QJsonDocument::Compact);
        const Result<CanvasNode> node =
            CanvasNode::fromJson(QJsonDocument::fromJson(stored).object());
        QVERIFY(node.ok());
        QCOMPARE(int(node.value().kind()), kind);
        // The original text stays beside the kind. Without it a "sticker" node would lose its type
        // when the board is saved again.
        QCOMPARE(node.value().type.text(), text);
        QCOMPARE(QJsonDocument(node.value().toJson()).toJson(QJsonDocument::Compact), stored);
    }

    // Given members win over the defaults: content replaces the empty string, and font size 20
    // replaces 14.
    void extraMetadataOverlaysTheDefaults() {
        const auto node =
            CanvasNode::create("text", {}, "id", {{"content", "你好"}, {"fontSize", 20}});
        QCOMPARE(node->content(), QStringLiteral("你好"));
        QCOMPARE(node->metadata.value("fontSize").toInt(), 20);
        // Creating an unknown kind yields nothing, as there are no defaults for it, whereas
        // reading a stored one succeeds.
        QVERIFY(!CanvasNode::create("sticker", {}, "id"));
    }

    // The result lies between 1 and 15. Text holding a number is converted, and the sign and the
    // fraction are dropped: -2.7 gives 2, where rounding would give 3. Zero, unreadable text and
    // an absent value give 1, and 40 is cut to 15.
    void countIsNormalised_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("count");
        QTest::newRow("text three") << QJsonValue("3") << 3;
        QTest::newRow("negative fraction") << QJsonValue(-2.7) << 2;
        QTest::newRow("zero") << QJsonValue(0) << 1;
        QTest::newRow("not a number") << QJsonValue("abc") << 1;
        QTest::newRow("too many") << QJsonValue(40) << 15;
        QTest::newRow("absent") << QJsonValue() << 1;
        QTest::newRow("fifteen") << QJsonValue(15) << 15;
    }
    void countIsNormalised() {
        QFETCH(QJsonValue, value);
        QFETCH(int, count);
        QCOMPARE(CanvasRecords::normalizeCount(value), count);
    }
};

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(CanvasRecordsTest)
#include "tst_canvas_records.moc"
