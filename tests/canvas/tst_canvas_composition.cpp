/*
 * Checks how connected nodes turn into the material, labels and prompt text of a run, and how the
 * composer and the badges show them. The tests work in layers: plain values go straight to the
 * assembling and parsing functions, `Graph` adds a bare document for connection rules, and `Board`
 * adds a store and an editor where focus, signals and delayed writes matter. To read a board, a
 * CanvasComposition first needs setEditor(), and changes of focus or selection are followed by
 * board.frame() before badges are read. Label numbers come from position, so the order of nodes
 * and connections is part of the test data.
 */
#include "CanvasComposition.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasInputs.h"
#include "ComposerValue.h"
#include "ConfigNodeDefaults.h"
#include "EditorBoard.h"
#include "EffectiveConfig.h"
#include "PromptAssembly.h"
#include "ReferenceBadges.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Gives each node the same box, since the rules tested on plain nodes and on `Graph` do not look
// at geometry. Tests on a `Board` call make() with real positions. The title is set afterwards
// because make() does not take one.
CanvasNode node(const QString &type, const QString &id, QJsonObject metadata = {},
                const QString &title = {}) {
    CanvasNode made = make(type, id, {0, 0, 340, 240}, metadata);
    made.title = title;
    return made;
}

// The id comes from both ends, so edge("b", "c") gives `b->c` and a repeated call gives an equal
// id. One test uses that to connect the same pair twice.
CanvasConnection edge(const QString &from, const QString &to) {
    return {from + QStringLiteral("->") + to, from, to, {}};
}

QJsonObject picture(const QString &name) {
    return {{"content", "file:///pictures/" + name + ".png"}, {"storageKey", "image:" + name}};
}

QJsonObject text(const QString &content) {
    return {{"content", content}};
}

// A document holding `nodes` and `connections`, without a store.
struct Graph {
    CanvasDocument document;
    Graph(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &connections) {
        document.setNodes(nodes);
        document.setConnections(connections);
    }
    // Builds the InputGraph anew for each call, so it reads the document as it stands. Candidates
    // are what a node may mention, inputs what a run takes; they part for a lone material node,
    // which is its own candidate but has no input.
    QStringList candidates(const QString &id) const {
        return InputGraph(document).candidateIds(id);
    }
    QStringList inputs(const QString &id) const { return InputGraph(document).inputIds(id); }
};

QStringList labelsOf(const QList<MentionReference> &refs) {
    QStringList labels;
    for (const MentionReference &ref : refs)
        labels.append(ref.label);
    return labels;
}

QStringList idsOf(const QList<ReferenceImage> &images) {
    QStringList ids;
    for (const ReferenceImage &image : images)
        ids.append(image.id);
    return ids;
}

QStringList idsOf(const QList<MediaReference> &media) {
    QStringList ids;
    for (const MediaReference &item : media)
        ids.append(item.id);
    return ids;
}

QString token(const QString &id) {
    return PromptAssembly::tokenFor(id);
}

} // namespace

// What a run and the composition views read from the board: material, candidates, labels,
// prompt assembly, the label check, the effective configuration and the composer's value.
class CanvasCompositionTest : public QObject {
    Q_OBJECT

private slots:
    // A node counts by its content. The prompt stands in for it on a text node only, as the rows
    // with just a prompt show, and a configuration node does not count even with both fields
    // filled.
    void materialNodesHaveContentOrATextPrompt_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<bool>("material");
        QTest::newRow("picture") << "image" << picture("a") << true;
        QTest::newRow("empty picture") << "image" << QJsonObject() << false;
        QTest::newRow("picture with only a prompt")
            << "image" << QJsonObject{{"prompt", "cat"}} << false;
        QTest::newRow("video") << "video" << QJsonObject{{"content", "file:///v.mp4"}} << true;
        QTest::newRow("audio") << "audio" << QJsonObject{{"content", "file:///a.mp3"}} << true;
        QTest::newRow("empty audio") << "audio" << QJsonObject() << false;
        QTest::newRow("text") << "text" << text("hello") << true;
        QTest::newRow("text with only a prompt")
            << "text" << QJsonObject{{"prompt", "hello"}} << true;
        QTest::newRow("empty text") << "text" << QJsonObject{{"content", ""}} << false;
        QTest::newRow("configuration")
            << "config" << QJsonObject{{"content", "x"}, {"prompt", "y"}} << false;
    }
    void materialNodesHaveContentOrATextPrompt() {
        QFETCH(QString, type);
        QFETCH(QJsonObject, metadata);
        QFETCH(bool, material);
        QCOMPARE(CanvasInputs::isMaterial(node(type, "n", metadata)), material);
    }

    // The rules in short: a node with sources of its own lists those that are material; a node
    // feeding a configuration, empty or not, lists that configuration's other material; a lone
    // material node lists itself.
    void candidatesFollowTheThreeRules_data() {
        QTest::addColumn<QString>("nodeId");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("inputs");
        // a, b, t feed the configuration c; a also feeds the image x; empty e feeds c; lone l.
        QTest::newRow("configuration: its material sources in connection order")
            << "c" << QStringList{"b", "a", "t"} << QStringList{"b", "a", "t"};
        QTest::newRow("feeding a configuration: the others, not itself")
            << "a" << QStringList{"b", "t"} << QStringList{"b", "t"};
        QTest::newRow("image fed directly") << "x" << QStringList{"a"} << QStringList{"a"};
        QTest::newRow("lone material node: itself, but no run inputs")
            << "l" << QStringList{"l"} << QStringList{};
        QTest::newRow("empty node feeding a configuration")
            << "e" << QStringList{"b", "a", "t"} << QStringList{"b", "a", "t"};
        QTest::newRow("unknown node") << "nope" << QStringList{} << QStringList{};
    }
    void candidatesFollowTheThreeRules() {
        QFETCH(QString, nodeId);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, inputs);
        // Connections to c arrive as b, a, e, t and b again. The empty e is not material and the
        // repeat counts once, which leaves b, a, t. For a, itself is taken out, which leaves b, t;
        // its other connection, to the image x, does not change that.
        Graph graph({node("config", "c"), node("image", "a", picture("a")),
                     node("image", "b", picture("b")), node("text", "t", text("story")),
                     node("image", "x"), node("image", "e"), node("image", "l", picture("l"))},
                    {edge("b", "c"), edge("a", "x"), edge("a", "c"), edge("e", "c"), edge("t", "c"),
                     edge("b", "c")});
        QCOMPARE(graph.candidates(nodeId), candidates);
        QCOMPARE(graph.inputs(nodeId), inputs);
    }

    void onlyMaterialFeedingAConfigurationFallsBackToItsOwnSources() {
        // a's configuration has no other input, so a's own sources count.
        Graph graph(
            {node("config", "c"), node("image", "a", picture("a")), node("text", "t", text("x"))},
            {edge("a", "c"), edge("t", "a")});
        // c has a as its only source, so taking a out leaves nothing. The rule then falls back to
        // what feeds a itself, which is t.
        QCOMPARE(graph.inputs("a"), QStringList{"t"});
    }

    // Numbers run separately for each kind: p1 and p2 become image_1 and image_2 although a text
    // and a video stand between them. Video and audio labels carry the @ sign, image and text
    // labels do not, and code that matches labels has to allow for both.
    void labelsAreCountedPerKindInListOrder() {
        Graph graph({node("config", "c"), node("image", "p1", picture("1"), "猫"),
                     node("text", "t1", text("one")), node("video", "v1", {{"content", "v"}}),
                     node("image", "p2", picture("2")), node("audio", "a1", {{"content", "a"}}),
                     node("text", "t2", {{"prompt", "two"}}, "第二")},
                    {edge("p1", "c"), edge("t1", "c"), edge("v1", "c"), edge("p2", "c"),
                     edge("a1", "c"), edge("t2", "c")});
        const QList<MentionReference> refs = CanvasInputs::mentionReferences(graph.document, "c");
        QCOMPARE(labelsOf(refs),
                 (QStringList{"image_1", "文本1", "@video_1", "image_2", "@audio_1", "文本2"}));
        QCOMPARE(refs[0].title, "猫");
        // t1 has no title, so its label serves as one, while p1 above keeps its own. t2 below has
        // a title but is still labelled by number, and its text comes from the prompt.
        QCOMPARE(refs[1].title, "文本1");
        QCOMPARE(refs[5].text, "two");
        QCOMPARE(refs[0].previewUrl, "file:///pictures/1.png");
        QVERIFY(refs[0].active);
        QCOMPARE(CanvasInputs::kindLabelFor("image", 2), "图片2");
        QCOMPARE(CanvasInputs::kindLabelFor("audio", 1), "音频1");
    }

    void inputsCarryTheirMediaRecords() {
        Graph graph({node("config", "c"),
                     node("image", "p", {{"content", "data:image/png;base64,AA"}}, "猫"),
                     node("video", "v",
                          {{"content", "file:///v.mp4"},
                           {"storageKey", "video:v"},
                           {"naturalWidth", 1280},
                           {"naturalHeight", 720},
                           {"durationMs", 5000},
                           {"bytes", 1234}}),
                     node("audio", "a", {{"content", "file:///a.wav"}, {"mimeType", "audio/wav"}}),
                     node("text", "t", {{"content", ""}, {"prompt", "从提示"}})},
                    {edge("p", "c"), edge("v", "c"), edge("a", "c"), edge("t", "c")});
        const QList<GenerationInput> inputs = CanvasInputs::inputsOf(graph.document, "c");
        QCOMPARE(inputs.size(), 4);
        // Names are built, not read from the address. The title gives 猫.png here, while the
        // untitled audio becomes a.mp3 even though its address ends in .wav and its type stays
        // audio/wav.
        QCOMPARE(inputs[0].image.name, "猫.png");
        QCOMPARE(inputs[0].image.type, "image/png");
        QCOMPARE(inputs[0].image.dataUrl, "data:image/png;base64,AA");
        QCOMPARE(inputs[1].media.name, "v.mp4");
        QCOMPARE(inputs[1].media.type, "video/mp4");
        QCOMPARE(inputs[1].media.storageKey, "video:v");
        QCOMPARE(inputs[1].media.width, 1280);
        QCOMPARE(inputs[1].media.durationMs, 5000);
        QCOMPARE(inputs[1].media.bytes, 1234);
        QCOMPARE(inputs[2].media.name, "a.mp3");
        QCOMPARE(inputs[2].media.type, "audio/wav");
        QCOMPARE(inputs[3].text, "从提示");
    }

    void composerPathNumbersByFirstAppearance() {
        // Text in composerContent that is not blank picks the composer path. What gets assembled
        // is the third argument of assemble(), so a single node serves for the whole list of
        // cases.
        const CanvasNode config = node("config", "c", {{"composerContent", "x"}});
        const QList<GenerationInput> inputs{
            CanvasInputs::inputOf(node("image", "a", picture("a"))),
            CanvasInputs::inputOf(node("text", "b", text("b 的文字"))),
            CanvasInputs::inputOf(node("image", "p", picture("p"))),
            CanvasInputs::inputOf(node("video", "v", {{"content", "file:///v.mp4"}})),
            CanvasInputs::inputOf(node("audio", "s", {{"content", "file:///s.mp3"}})),
        };
        // `name` is what a failing check prints. `images`, `videos` and `audios` hold node ids in
        // the order of their numbers, and `texts` is the number of texts appended at the end.
        struct Case {
            const char *name;
            QString composer;
            QString prompt;
            QStringList images;
            QStringList videos;
            QStringList audios;
            int texts;
        };
        // Tokens become labels numbered by first mention, not by place in `inputs`: p, a, p gives
        // image_1, image_2, image_1 and sends p before a, though a comes first in `inputs`. A text
        // leaves 【文本1】 in place and its words once at the end, after a blank line. The outer
        // spaces go in the case with two text tokens, but a composer without tokens comes back
        // with its spaces and sends nothing.
        const QList<Case> cases{
            {"picture and text",
             token("a") + "和" + token("b"),
             "image_1和【文本1】\n\n【文本1】\nb 的文字",
             {"a"},
             {},
             {},
             1},
            {"same picture twice",
             token("a") + " 与 " + token("a") + " 对比",
             "image_1 与 image_1 对比",
             {"a"},
             {},
             {},
             0},
            {"first mention numbers first",
             token("p") + token("a") + token("p"),
             "image_1image_2image_1",
             {"p", "a"},
             {},
             {},
             0},
            {"token of no input dropped", "看 " + token("gone") + "这里", "看 这里", {}, {}, {}, 0},
            {"video and audio",
             token("s") + " 配 " + token("v"),
             "@audio_1 配 @video_1",
             {},
             {"v"},
             {"s"},
             0},
            {"text twice, one appendix",
             "  " + token("b") + token("b") + "  ",
             "【文本1】【文本1】\n\n【文本1】\nb 的文字",
             {},
             {},
             {},
             1},
            {"no token: unchanged, no references",
             "  just words  ",
             "  just words  ",
             {},
             {},
             {},
             0},
        };
        for (const Case &c : cases) {
            const AssembledPrompt result = PromptAssembly::assemble(config, inputs, c.composer);
            QVERIFY2(result.prompt == c.prompt, c.name);
            QVERIFY2(idsOf(result.referenceImages) == c.images, c.name);
            QVERIFY2(idsOf(result.referenceVideos) == c.videos, c.name);
            QVERIFY2(idsOf(result.referenceAudios) == c.audios, c.name);
            QVERIFY2(result.textCount == c.texts, c.name);
            QVERIFY2(result.imageCount == c.images.size(), c.name);
            QVERIFY2(result.videoCount == c.videos.size(), c.name);
            QVERIFY2(result.audioCount == c.audios.size(), c.name);
        }
    }

    void plainPathAppendsTextsAndSendsAllMedia() {
        const QList<GenerationInput> inputs{
            CanvasInputs::inputOf(node("text", "t1", text("第一段"))),
            CanvasInputs::inputOf(node("image", "a", picture("a"))),
            CanvasInputs::inputOf(node("text", "t2", text("第二段"))),
            CanvasInputs::inputOf(node("audio", "s", {{"content", "file:///s.mp3"}})),
        };
        // A configuration node with a blank composer takes the plain path too.
        for (const CanvasNode &target :
             {node("config", "c", {{"composerContent", "  \n "}}), node("image", "x")}) {
            // On the plain path a token is left as written and takes no part in the choice: audio
            // s is sent although the prompt does not mention it. Texts follow in input order,
            // parted by blank lines.
            const AssembledPrompt result =
                PromptAssembly::assemble(target, inputs, "画 " + token("a"));
            QCOMPARE(result.prompt, "画 " + token("a") + "\n\n第一段\n\n第二段");
            QCOMPARE(idsOf(result.referenceImages), QStringList{"a"});
            QCOMPARE(idsOf(result.referenceAudios), QStringList{"s"});
            QCOMPARE(result.textCount, 2);
            QCOMPARE(result.imageCount, 1);
            QCOMPARE(result.audioCount, 1);
        }
        const AssembledPrompt bare =
            PromptAssembly::assemble(node("image", "x"), {inputs[1]}, "only this");
        QCOMPARE(bare.prompt, "only this");
        QCOMPARE(bare.textCount, 0);
    }

    void anImageFeedingAConfigurationIsOfferedTheOtherInputs() {
        Graph graph({node("config", "c"), node("image", "a", picture("a")),
                     node("image", "b", picture("b")), node("text", "t", text("文"))},
                    {edge("a", "c"), edge("b", "c"), edge("t", "c")});
        const QList<MentionReference> refs = CanvasInputs::mentionReferences(graph.document, "a");
        // a is left out before numbering, so b is image_1 here although it is the second picture
        // feeding c.
        QCOMPARE(labelsOf(refs), (QStringList{"image_1", "文本1"}));
        QCOMPARE(refs[0].nodeId, "b");
    }

    void labelCheckListsUnconnectedLabelsOnceInOrder_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("unconnected");
        QTest::newRow("all connected") << "@image_1 和 @video_1" << QStringList{};
        QTest::newRow("order and no repeats") << "@image_3 then @audio_1, @image_3 and @image_2"
                                              << QStringList{"@image_3", "@audio_1", "@image_2"};
        QTest::newRow("no at sign is no label") << "image_9 video_2" << QStringList{};
        // A label is an @, letters, an underscore and digits. @foo lacks the underscore, @x_ the
        // digits and @_1 the letters; @clip_7x is cut after the 7, as the x belongs to no label.
        QTest::newRow("only letters, underscore, digits")
            << "@foo @x_ @_1 @clip_7x" << QStringList{"@clip_7"};
    }
    void labelCheckListsUnconnectedLabelsOnceInOrder() {
        QFETCH(QString, prompt);
        QFETCH(QStringList, unconnected);
        // One label without the @ and one with it, just as mentionReferences() produces them. Both
        // must count as connected for the @ forms in the prompt. The fields are filled by
        // position, so this list follows the order of MentionReference's members.
        const QList<MentionReference> refs{{"a", "a", "image", "image_1", "", "", "", true},
                                           {"v", "v", "video", "@video_1", "", "", "", true}};
        QCOMPARE(PromptAssembly::unconnectedLabels(prompt, refs), unconnected);
    }

    void unconnectedWarningJoinsTheLabels() {
        QCOMPARE(PromptAssembly::unconnectedWarning({"@image_2", "@audio_1"}),
                 "提示词里的 @image_2、@audio_1 未连接对应素材，本次将被忽略");
    }

    // Sources are tried in order: the node's own field, the user's configuration, then the default
    // record. For the model the configuration has two steps, the mode's own model and then the
    // general one; for the count, pictures ask canvasImageCount before count.
    void effectiveConfigurationTakesTheFirstNonEmptySource_data() {
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QJsonObject none;
        QTest::newRow("model: node") << QJsonObject{{"model", "ch::mine"}} << "image"
                                     << "model"
                                     << "ch::mine";
        QTest::newRow("model: image capability") << none << "image"
                                                 << "model"
                                                 << "ch::img";
        QTest::newRow("model: video capability") << none << "video"
                                                 << "model"
                                                 << "ch::vid";
        QTest::newRow("model: text capability empty, general model") << none << "text"
                                                                     << "model"
                                                                     << "ch::general";
        QTest::newRow("size: node") << QJsonObject{{"size", "16:9"}} << "image"
                                    << "size"
                                    << "16:9";
        QTest::newRow("size: configuration") << none << "image"
                                             << "size"
                                             << "4:3";
        QTest::newRow("quality: default record") << none << "image"
                                                 << "quality"
                                                 << "auto";
        // The node stores `seconds` as a number, the configuration holds videoSeconds as text, so
        // name and type both change on the way.
        QTest::newRow("seconds from the node") << QJsonObject{{"seconds", 10}} << "video"
                                               << "videoSeconds"
                                               << "10";
        // false is a set value and must not be taken for an empty one, which would let the next
        // source answer.
        QTest::newRow("audio switch stored as boolean")
            << QJsonObject{{"generateAudio", false}} << "video"
            << "videoGenerateAudio"
            << "false";
        QTest::newRow("watermark from the configuration") << none << "video"
                                                          << "videoWatermark"
                                                          << "true";
        QTest::newRow("count: node number") << QJsonObject{{"count", 4}} << "image"
                                            << "count"
                                            << "4";
        QTest::newRow("count: canvas count for pictures") << none << "image"
                                                          << "count"
                                                          << "5";
        QTest::newRow("count: general count for text") << none << "text"
                                                       << "count"
                                                       << "2";
        QTest::newRow("blank node field is skipped") << QJsonObject{{"size", "  "}} << "image"
                                                     << "size"
                                                     << "4:3";
    }
    void effectiveConfigurationTakesTheFirstNonEmptySource() {
        QFETCH(QJsonObject, metadata);
        QFETCH(QString, mode);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        AiConfig current;
        current.model = "ch::general";
        current.imageModel = "ch::img";
        current.videoModel = "ch::vid";
        current.size = "4:3";
        current.videoWatermark = "true";
        current.canvasImageCount = "5";
        current.count = "2";
        current.systemPrompt = "kept";
        const AiConfig config = EffectiveConfig::of(current, node("config", "c", metadata), mode);
        // Reading through toJson lets one check reach a field by name. toString() is empty for
        // anything but a text, so a number left unconverted would fail here.
        QCOMPARE(config.toJson(false).value(field).toString(), expected);
        QCOMPARE(config.systemPrompt, "kept");
    }

    void effectiveModelFallsBackToTheDefaultRecord() {
        const AiConfig config = EffectiveConfig::of(AiConfig(), node("image", "x"), "text");
        QCOMPARE(config.model, AiDefaults::config().model);
        QCOMPARE(config.count, "1");
    }

    // The image model comes before the general model and the canvas count before the general
    // count. The result is then brought into range: 40 becomes 15, and a count that is no number
    // becomes 1.
    void newConfigurationNodesTakeTheUsersConfiguration_data() {
        QTest::addColumn<QString>("imageModel");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("canvasCount");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("expectedModel");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("image model and canvas count") << "mine::pic"
                                                      << "mine::chat"
                                                      << "4"
                                                      << "2"
                                                      << "mine::pic" << 4;
        QTest::newRow("general model and count") << ""
                                                 << "mine::chat"
                                                 << ""
                                                 << "2"
                                                 << "mine::chat" << 2;
        QTest::newRow("count normalised") << "m"
                                          << ""
                                          << "40"
                                          << ""
                                          << "m" << 15;
        QTest::newRow("count not a number") << "m"
                                            << ""
                                            << ""
                                            << "many"
                                            << "m" << 1;
    }
    void newConfigurationNodesTakeTheUsersConfiguration() {
        QFETCH(QString, imageModel);
        QFETCH(QString, model);
        QFETCH(QString, canvasCount);
        QFETCH(QString, count);
        QFETCH(QString, expectedModel);
        QFETCH(int, expectedCount);
        AiConfig config;
        config.imageModel = imageModel;
        config.model = model;
        config.canvasImageCount = canvasCount;
        config.count = count;
        config.size = "3:2";
        const QJsonObject metadata = ConfigNodeDefaults::metadata(config);
        QCOMPARE(metadata.value("model").toString(), expectedModel);
        QCOMPARE(metadata.value("size").toString(), "3:2");
        // toInt() gives 0 for a text, so this also checks that the count is stored as a number,
        // unlike in AiConfig where it is text.
        QCOMPARE(metadata.value("count").toInt(), expectedCount);
    }

    void composerValueParsesAndWritesChips_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("chips");
        QTest::newRow("text only") << "画一只猫"
                                   << "画一只猫" << 0;
        QTest::newRow("chips kept")
            << "看" + token("a") + "和" + token("b") << "看" + token("a") + "和" + token("b") << 2;
        // One chip remains of two, and the text on both sides of the dropped one closes up: the
        // space after 与 is followed directly by the exclamation mark.
        QTest::newRow("chip of a gone input dropped")
            << token("a") + " 与 " + token("gone") + "!" << token("a") + " 与 !" << 1;
        QTest::newRow("zero-width no-break spaces removed")
            << QString("a\uFEFFb") + token("a") << "ab" + token("a") << 1;
        // Qt's text documents part paragraphs with U+2029, so it turns into a line feed just like
        // the CR LF pair.
        QTest::newRow("line breaks as line feeds") << "one\r\ntwo\u2029three"
                                                   << "one\ntwo\nthree" << 0;
        QTest::newRow("unclosed token is text") << "@[node:a"
                                                << "@[node:a" << 0;
    }
    void composerValueParsesAndWritesChips() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QFETCH(int, chips);
        // `gone` is not among these. The chip count of its row is 1, so parse() itself drops the
        // chip and does not leave that to write().
        const QSet<QString> inputs{"a", "b"};
        const QList<ComposerValue::Segment> segments = ComposerValue::parse(value, inputs);
        QCOMPARE(std::count_if(segments.begin(), segments.end(),
                               [](const ComposerValue::Segment &s) { return s.chip; }),
                 chips);
        QCOMPARE(ComposerValue::write(segments, inputs), written);
    }

    void writingDropsChipsWhoseNodeLeftTheInputs() {
        // Built by hand as chip flag, text, node id, to test write() without parse(). Chip a has
        // left the inputs and vanishes, while the texts at both ends stay.
        const QList<ComposerValue::Segment> segments{
            {false, "x ", {}}, {true, {}, "a"}, {true, {}, "b"}, {false, " y", {}}};
        QCOMPARE(ComposerValue::write(segments, {"b"}), "x " + token("b") + " y");
    }

    // `caret` is a position between characters and `start` the index of the @. For "画 @图片" with
    // the caret at 5 the search runs back to the @ at 2, and the query is what lies between, 图片. A
    // closed query has start -1 and an empty text.
    void suggestionQueryIsTheAtRunBeforeTheCaret_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("query");
        QTest::newRow("bare at") << "画 @" << 3 << true << 2 << "";
        QTest::newRow("typed query") << "画 @图片" << 5 << true << 2 << "图片";
        QTest::newRow("caret inside the query") << "@catdog" << 4 << true << 0 << "cat";
        QTest::newRow("space ends it") << "@cat dog" << 8 << false << -1 << "";
        QTest::newRow("second at wins") << "a@b@c" << 5 << true << 3 << "c";
        QTest::newRow("no at") << "hello" << 5 << false << -1 << "";
        // U+FFFC is the object replacement character, which stands for an embedded chip in the
        // text. Without it as a stop, a query could run across a chip.
        QTest::newRow("chip ends it") << QString("@a\uFFFCb") << 4 << false << -1 << "";
        QTest::newRow("line break ends it") << "@a\nb" << 4 << false << -1 << "";
        QTest::newRow("caret out of range") << "@a" << 9 << false << -1 << "";
    }
    void suggestionQueryIsTheAtRunBeforeTheCaret() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(bool, open);
        QFETCH(int, start);
        QFETCH(QString, query);
        // No editor is set: the query depends on the text and the caret only, unlike the
        // suggestions themselves.
        CanvasComposition composition;
        const QVariantMap result = composition.suggestionQuery(text, caret);
        QCOMPARE(result.value("open").toBool(), open);
        QCOMPARE(result.value("start").toInt(), start);
        QCOMPARE(result.value("query").toString(), query);
    }

    void suggestionsFilterByKindLabelTitleAndText_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty query: all") << "" << QStringList{"a", "t", "b"};
        QTest::newRow("kind label") << "图片" << QStringList{"a", "b"};
        // b is the second picture, and the text between the two does not count, so it is 图片2.
        QTest::newRow("kind label with number") << "图片2" << QStringList{"b"};
        QTest::newRow("title, any case") << "CAT" << QStringList{"a"};
        QTest::newRow("text") << "森林" << QStringList{"t"};
        // The searched text is the fields joined by spaces. For a it contains `图片1 Cat`, which
        // matches `1 cat` when case is ignored.
        QTest::newRow("across fields joined by a space") << "1 cat" << QStringList{"a"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void suggestionsFilterByKindLabelTitleAndText() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        Board board({make("config", "c", {0, 0, 384, 300}),
                     make("image", "a", {0, 400, 340, 240}, picture("a")),
                     make("text", "t", {400, 400, 340, 240}, text("一片森林")),
                     make("image", "b", {800, 400, 340, 240}, picture("b"))},
                    {edge("a", "c"), edge("t", "c"), edge("b", "c")});
        board.editor->document()->updateNode("a", [](CanvasNode &n) { n.title = "Cat"; });
        CanvasComposition composition;
        composition.setEditor(board.editor.get());
        QStringList found;
        for (const QVariant &entry : composition.suggestions("c", query))
            found.append(entry.toMap().value("nodeId").toString());
        QCOMPARE(found, ids);
    }

    void compositionReadsTheBoard() {
        Board board({make("config", "c", {0, 0, 384, 300}),
                     make("image", "a", {0, 400, 340, 240}, picture("a")),
                     make("text", "t", {400, 400, 340, 240}, text("森林")),
                     make("video", "v", {800, 400, 340, 240}, {{"content", "file:///v.mp4"}}),
                     make("image", "empty", {1200, 400, 340, 240})},
                    {edge("a", "c"), edge("t", "c"), edge("v", "c"), edge("empty", "c")});
        CanvasComposition composition;
        composition.setEditor(board.editor.get());
        QCOMPARE(composition.counters("c"),
                 (QVariantMap{{"text", 1}, {"image", 1}, {"video", 1}, {"audio", 0}}));
        const QVariantList inputs = composition.inputs("c");
        QCOMPARE(inputs.size(), 3);
        QCOMPARE(inputs[1].toMap().value("kindLabel").toString(), "文本1");
        QCOMPARE(inputs[2].toMap().value("kindLabel").toString(), "视频1");
        QCOMPARE(composition.mentionReferences("a").size(), 2);

        // Four segments come out: 看, the chip of a, 和 and the chip of t. The token of `empty` is
        // dropped although that node is connected, since it has no content and so is no input.
        const QVariantList segments = composition.composerSegments(
            "c", "看" + token("a") + token("empty") + "和" + token("t"));
        QCOMPARE(segments.size(), 4);
        QCOMPARE(segments[1].toMap().value("kindLabel").toString(), "图片1");
        QCOMPARE(segments[1].toMap().value("previewUrl").toString(), "file:///pictures/a.png");
        QCOMPARE(composition.composerValue("c", segments), "看" + token("a") + "和" + token("t"));

        // Disconnecting the text drops its chip at the next write.
        QSignalSpy changed(&composition, &CanvasComposition::compositionChanged);
        board.editor->document()->setConnections({edge("a", "c")});
        // Checked without running the event loop, so the signal has to be emitted within
        // setConnections().
        QVERIFY(!changed.isEmpty());
        // `segments` is the list from before the change. composerValue() compares it with the
        // inputs of this moment, so t disappears without parsing again.
        QCOMPARE(composition.composerValue("c", segments), "看" + token("a") + "和");
    }

    void canGenerateNeedsTextOrAnInput_data() {
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("can");
        QTest::newRow("nothing") << QJsonObject() << false << false;
        QTest::newRow("blank composer and prompt")
            << QJsonObject{{"composerContent", " "}, {"prompt", "\n"}} << false << false;
        QTest::newRow("composer text") << QJsonObject{{"composerContent", "猫"}} << false << true;
        QTest::newRow("prompt when the composer is blank")
            << QJsonObject{{"composerContent", " "}, {"prompt", "猫"}} << false << true;
        QTest::newRow("an input") << QJsonObject() << true << true;
    }
    void canGenerateNeedsTextOrAnInput() {
        QFETCH(QJsonObject, metadata);
        QFETCH(bool, connected);
        QFETCH(bool, can);
        // The picture is on the board in every row and only the connection varies, so `connected`
        // tests the input and not the node's presence.
        Board board({make("config", "c", {0, 0, 384, 300}, metadata),
                     make("image", "a", {0, 400, 340, 240}, picture("a"))},
                    connected ? QList<CanvasConnection>{edge("a", "c")}
                              : QList<CanvasConnection>{});
        CanvasComposition composition;
        composition.setEditor(board.editor.get());
        QCOMPARE(composition.canGenerate("c"), can);
    }

    void badgesAreBoardLabelsUntilANodeHasTheFocus() {
        Board board({make("image", "p1", {0, 0, 340, 240}, picture("1")),
                     make("text", "t1", {400, 0, 340, 240}, text("文")),
                     make("image", "p2", {800, 0, 340, 240}, picture("2")),
                     make("config", "c", {0, 400, 384, 300}),
                     make("image", "empty", {400, 400, 340, 240})},
                    {edge("p2", "c"), edge("t1", "c")});
        CanvasComposition composition;
        composition.setEditor(board.editor.get());
        board.frame();
        // Writes the five badges in a fixed order, with `*` after an active one, so label and
        // state are compared at once. Nodes without a badge give an empty text.
        const auto badges = [&] {
            QStringList shown;
            for (const QString id : {"p1", "t1", "p2", "c", "empty"})
                shown.append(composition.badgeLabel(id) + (composition.badgeActive(id) ? "*" : ""));
            return shown;
        };
        // Without a focus the numbers follow the nodes of the board: p1 is image_1, p2 image_2.
        // The configuration and the empty picture get none.
        QCOMPARE(badges(), (QStringList{"image_1", "文本1", "image_2", "", ""}));

        board.editor->openPanel("c");
        board.frame();
        QCOMPARE(composition.focusNodeId(), "c");
        // With c in focus its inputs are numbered in connection order, p2 then t1, so p2 changes
        // from image_2 to image_1. p1 does not feed c and keeps its board label, which leaves two
        // badges reading image_1; only the active mark tells them apart.
        QCOMPARE(badges(), (QStringList{"image_1", "文本1*", "image_1*", "", ""}));

        // The delegates show the same labels.
        const NodeView *view = board.editor->nodes()->viewOf("p2");
        QVERIFY(view);
        QCOMPARE(view->referenceLabel, "image_1");
        QVERIFY(view->referenceActive);

        // A node becoming material gets a board label; closing the panel greys them again.
        board.editor->document()->updateNode("empty",
                                             [](CanvasNode &n) { n.setContent("file:///e.png"); });
        // Closing the panel takes the focus away, and the board numbering returns with `empty`,
        // now holding content, as the third picture.
        board.editor->closePanel();
        board.frame();
        QCOMPARE(badges(), (QStringList{"image_1", "文本1", "image_2", "", "image_3"}));
        QCOMPARE(board.editor->nodes()->viewOf("empty")->referenceLabel, "image_3");
    }

    void theOnlySelectedNodeIsTheFocusWithoutPanelOrHover() {
        Board board({make("image", "p1", {0, 0, 340, 240}, picture("1")),
                     make("image", "x", {400, 0, 340, 240})},
                    {edge("p1", "x")});
        CanvasComposition composition;
        composition.setEditor(board.editor.get());
        board.editor->setSelection({"x"});
        board.frame();
        QCOMPARE(composition.focusNodeId(), "x");
        // x has no content of its own but takes p1 in, so p1 is the one with an active badge while
        // x is selected alone.
        QVERIFY(composition.badgeActive("p1"));
        board.editor->setSelection({"x", "p1"});
        board.frame();
        // Two selected nodes name no single focus, so the id is empty and the badge inactive.
        QCOMPARE(composition.focusNodeId(), QString());
        QVERIFY(!composition.badgeActive("p1"));
    }

    void setNodeTextWritesTheField() {
        Board board({make("config", "c", {0, 0, 384, 300})});
        CanvasComposition composition;
        composition.setEditor(board.editor.get());
        composition.setNodeText("c", "composerContent", "画" + token("a"));
        // The document has the text at once; the store gets it after the editor's write delay, so
        // the stored board is polled with QTRY_COMPARE.
        QCOMPARE(composition.nodeText("c", "composerContent"), "画" + token("a"));
        QTRY_COMPARE(board.stored().nodes[0].metadata.value("composerContent").toString(),
                     "画" + token("a"));
    }
};

QTEST_MAIN(CanvasCompositionTest)
#include "tst_canvas_composition.moc"
