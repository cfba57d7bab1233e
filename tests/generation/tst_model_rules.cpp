/*
 * Runs the model functions of the AI configuration on small JSON and struct fixtures and compares
 * the results field by field or as whole configurations. Most rules are tables: Qt Test calls the
 * function ending in _data first, then runs its namesake once per row, which reads the row through
 * QFETCH. The tests keep no state between them; each one that needs a configuration builds its own
 * from AiDefaults::config(), twoChannels() or a parsed record. The topics build on one another:
 * reference splitting and capability guessing come first, then the pick rule, and the catalogue
 * and loading tests show these combined in a full AiConfig.
 */
#include "AiConfig.h"
#include "ConfigLoad.h"
#include "ModelCapability.h"
#include "ModelDisplay.h"
#include "ModelReference.h"
#include "ModelSelection.h"
#include "RemoteModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// A fixture that fails to parse does not stop the test: object() of such a document is an empty
// object, so the test goes on with {} and the warning is the hint to the real cause. This matters
// most where an empty object is itself a plausible expected value.
QJsonObject json(const QByteArray &text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        qWarning("fixture is not a JSON object: %s", text.constData());
    return document.object();
}

// Both channels list "gpt-5.5" but differ in key and format, so a test can tell from the apiKey
// which channel was chosen. "gemini-3-pro" is listed by the second channel alone. The braces fill
// id, name, base URL, key, format and models in that order.
AiConfig twoChannels() {
    AiConfig config = AiDefaults::config();
    config.channels = {
        {"default",
         "默认渠道",
         AiDefaults::openAiBaseUrl,
         "key-1",
         "openai",
         {"gpt-5.5", "rada-gpt-i2i"}},
        {"g", "谷歌", AiDefaults::geminiBaseUrl, "key-2", "gemini", {"gemini-3-pro", "gpt-5.5"}},
    };
    return config;
}

// The catalogue of the service's example: text "gpt-5.5", image "rada-gpt-i2i" (default), no
// video.
const QByteArray kSmallCatalogue =
    R"({"llm":[{"model":"gpt-5.5"}],"text-to-image":[{"model":"rada-gpt-i2i","isDefault":true}],"video":[]})";

} // namespace

// capability_data() stores this type in a test column, and Qt Test keeps column values through
// Qt's meta-type system.
Q_DECLARE_METATYPE(ModelCapability)

// The model rules of the AI configuration: references, labels, capabilities, the pick rule,
// the catalogue merge and the repairs made when a stored record is loaded.
class ModelRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The presence of "::" decides whether a text is a reference. The rows cover the forms where a
    // simpler split would go wrong.
    void referenceParsing_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("isReference");
        QTest::newRow("reference") << "default::gpt-5.5"
                                   << "default"
                                   << "gpt-5.5" << true;
        // A model name may contain the separator itself, so the rest after the first one stays
        // whole: "a::b::c" gives channel "a" and model "b::c".
        QTest::newRow("split at the first ::") << "a::b::c"
                                               << "a"
                                               << "b::c" << true;
        QTest::newRow("bare name") << "gpt-5.5"
                                   << ""
                                   << "gpt-5.5" << false;
        // This is still a reference although it names no channel. An empty channelId therefore
        // does not prove that a name is bare; isReference has to be asked.
        QTest::newRow("empty channel") << "::x"
                                       << ""
                                       << "x" << true;
        // One colon is an ordinary character of the name, so names with a colon in them pass
        // through uncut.
        QTest::newRow("single colon") << "a:b"
                                      << ""
                                      << "a:b" << false;
    }

    void referenceParsing() {
        QFETCH(QString, reference);
        QFETCH(QString, channel);
        QFETCH(QString, model);
        QFETCH(bool, isReference);
        const ModelReference::Parts parts = ModelReference::split(reference);
        QCOMPARE(parts.channelId, channel);
        QCOMPARE(parts.modelName, model);
        QCOMPARE(parts.isReference, isReference);
        // The shortcut must agree with split() on bare names too, where it returns its input
        // unchanged.
        QCOMPARE(ModelReference::modelName(reference), model);
    }

    // The label has a fallback chain: the metadata name, else the model name without "rada-",
    // followed by the channel's name when the reference points to a known channel. The safe name
    // accepts the metadata name or falls back to a generic text, so a raw model name does not show
    // through it. For "default::rada-gpt-i2i" without metadata, the prefix goes and "gpt-i2i" gets
    // the first channel's name in full-width brackets.
    void labels_data() {
        QTest::addColumn<QString>("meta");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("safeName");
        QTest::newRow("reference without meta") << "{}"
                                                << "default::rada-gpt-i2i"
                                                << "gpt-i2i（默认渠道）"
                                                << "AI 模型";
        // A metadata name replaces the whole label, so the channel suffix goes as well. Metadata
        // is keyed by the bare model name, not by the reference.
        QTest::newRow("meta name wins") << R"({"rada-gpt-i2i":{"name":"云雀生图"}})"
                                        << "default::rada-gpt-i2i"
                                        << "云雀生图"
                                        << "云雀生图";
        // The marker is removed wherever it stands, not just at the start: both "RADA-" and
        // "Rada-" go and "seedance-x" remains.
        QTest::newRow("bare name, any letter case of rada-") << "{}"
                                                             << "RADA-seedance-Rada-x"
                                                             << "seedance-x"
                                                             << "AI 模型";
        // A channel id that matches no channel is dropped without a trace in the label; the id
        // itself is not shown instead of a name.
        QTest::newRow("unknown channel") << "{}"
                                         << "nowhere::rada-x"
                                         << "x"
                                         << "AI 模型";
        QTest::newRow("second channel") << "{}"
                                        << "g::gemini-3-pro"
                                        << "gemini-3-pro（谷歌）"
                                        << "AI 模型";
        // A number is not turned into text here; the entry counts as having no name and the
        // fallbacks apply.
        QTest::newRow("meta name of the wrong type") << R"({"gpt-5.5":{"name":5}})"
                                                     << "gpt-5.5"
                                                     << "gpt-5.5"
                                                     << "AI 模型";
        QTest::newRow("empty reference") << R"({"":{"name":"空"}})"
                                         << ""
                                         << "空"
                                         << "AI 模型";
    }

    void labels() {
        QFETCH(QString, meta);
        QFETCH(QString, reference);
        QFETCH(QString, label);
        QFETCH(QString, safeName);
        AiConfig config = twoChannels();
        config.modelMeta = json(meta.toUtf8());
        QCOMPARE(ModelDisplay::modelOptionLabel(config, reference), label);
        QCOMPARE(ModelDisplay::safeModelDisplayName(config, reference), safeName);
    }

    // One bad tag must not cost the model its other tags. Of the four entries, the loose string
    // and the one without text are dropped. The last one keeps its text and loses just the numeric
    // color, which becomes empty.
    void tagsSkipBrokenEntries() {
        AiConfig config = AiDefaults::config();
        config.modelMeta = json(R"({"gpt-5.5":{"tags":[{"text":"快","color":"green","desc":"秒出"},
            "loose text", {"color":"red"}, {"text":"新","color":7}]}})");
        const QList<ModelTag> expected{{"快", "green", "秒出"}, {"新", "", ""}};
        // The metadata key is "gpt-5.5", so the lookup has to strip the channel from the reference
        // first. The second lookup below passes the bare name and needs no stripping.
        QCOMPARE(ModelDisplay::modelTags(config, "default::gpt-5.5"), expected);
        config.modelMeta = json(R"({"gpt-5.5":{"tags":"快"}})");
        QVERIFY(ModelDisplay::modelTags(config, "gpt-5.5").isEmpty());
        // A QColor built from a plain RGB number ignores the alpha bits, so this expected value is
        // opaque.
        QCOMPARE(ModelDisplay::tagColor("purple"), QColor(0xa855f7));
        // A color name outside the known set falls back to gray.
        QCOMPARE(ModelDisplay::tagColor("pink"), ModelDisplay::tagColor("gray"));
    }

    // The capability is guessed from the name alone, and a name may carry several hints, so the
    // order of the checks counts. Video is preferred to image and audio to image; a name without a
    // hint is text.
    void capability_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<ModelCapability>("capability");
        QTest::newRow("wan2.1-t2v") << "wan2.1-t2v" << ModelCapability::Video;
        QTest::newRow("gpt-image-1") << "gpt-image-1" << ModelCapability::Image;
        QTest::newRow("tts-1") << "tts-1" << ModelCapability::Audio;
        QTest::newRow("deepseek-chat") << "deepseek-chat" << ModelCapability::Text;
        QTest::newRow("seedream-4") << "seedream-4" << ModelCapability::Image;
        QTest::newRow("video and image") << "image-to-video" << ModelCapability::Video;
        QTest::newRow("audio beats image") << "image-voice" << ModelCapability::Audio;
        // The comparison ignores letter case and works on the name behind the channel, so
        // "c::Kling-V2" is judged as "Kling-V2".
        QTest::newRow("upper case, in a reference") << "c::Kling-V2" << ModelCapability::Video;
        // Reading the full reference would make this one a video model because of its channel id.
        // The id is free text and must not influence the result.
        QTest::newRow("channel id is not read") << "video::gpt-5.5" << ModelCapability::Text;
        QTest::newRow("-i2i suffix") << "default::rada-gpt-i2i" << ModelCapability::Image;
    }

    void capability() {
        QFETCH(QString, reference);
        QFETCH(ModelCapability, capability);
        QCOMPARE(ModelCapabilities::of(reference), capability);
    }

    // The rows follow the order of precedence: an offered service default, the current choice if
    // still offered, an offer with the same model name, then the first offer. Moving a step
    // changes what users find selected after a refresh.
    void pickRule_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("serviceDefault");
        QTest::addColumn<QString>("picked");
        const QStringList offered{"c::a", "c::b", "c::c"};
        QTest::newRow("service default replaces a still offered choice")
            << "c::b" << offered << "c::c"
            << "c::c";
        // The default must be in the offered list to count. "c::x" is not, so the current "c::b"
        // stays.
        QTest::newRow("service default not offered") << "c::b" << offered << "c::x"
                                                     << "c::b";
        QTest::newRow("current kept") << "c::b" << offered << ""
                                      << "c::b";
        // "old::b" is not offered, but its model name "b" is, under channel "c". The choice
        // therefore moves to "c::b" instead of falling to the first entry.
        QTest::newRow("same model name on another channel") << "old::b" << offered << ""
                                                            << "c::b";
        // A bare "c" is compared with the model names, not with the channel ids. Read as a channel
        // id it would match the first entry, "c::a".
        QTest::newRow("bare current") << "c" << offered << ""
                                      << "c::c";
        QTest::newRow("first entry") << "x::z" << offered << ""
                                     << "c::a";
        // With an empty list the current choice survives, even though the service names a default:
        // that default is not offered either.
        QTest::newRow("nothing offered") << "x::z" << QStringList() << "c::a"
                                         << "x::z";
    }

    void pickRule() {
        QFETCH(QString, current);
        QFETCH(QStringList, offered);
        QFETCH(QString, serviceDefault);
        QFETCH(QString, picked);
        QCOMPARE(RemoteModels::pickModel(current, offered, serviceDefault), picked);
    }

    // Follows one catalogue through the whole configuration: channel models, per-capability lists,
    // chosen defaults and the version counter.
    void catalogueOfTheExample() {
        const AiConfig before = AiDefaults::config();
        const AiConfig after = RemoteModels::apply(before, json(kSmallCatalogue));
        QCOMPARE(after.channels.size(), 1);
        // The channel stores bare names, text models before image models, while the lists below
        // hold references with the channel id in front.
        QCOMPARE(after.channels.first().models, (QStringList{"gpt-5.5", "rada-gpt-i2i"}));
        QCOMPARE(after.textModels, QStringList{"default::gpt-5.5"});
        QCOMPARE(after.imageModels, QStringList{"default::rada-gpt-i2i"});
        // The list of video models does become empty, so the chosen video model can name something
        // that is not in it.
        QCOMPARE(after.videoModels, QStringList());
        QCOMPARE(after.videoModel, before.videoModel); // empty list keeps the choice
        QCOMPARE(after.imageModel, QStringLiteral("default::rada-gpt-i2i"));
        QCOMPARE(after.textModel, QStringLiteral("default::gpt-5.5"));
        // The general model follows the text default, not the image default.
        QCOMPARE(after.model, QStringLiteral("default::gpt-5.5"));
        QCOMPARE(after.models, (QStringList{"default::gpt-5.5", "default::rada-gpt-i2i"}));
        // An accepted catalogue raises the counter by one.
        QCOMPARE(after.configVersion, before.configVersion + 1);
        QCOMPARE(after.channelMode, QStringLiteral("remote"));
    }

    // Applying a catalogue has to be repeatable: a second run with the same answer must not add
    // duplicates or shift the choices.
    void applyingTheSameAnswerTwiceOnlyCounts() {
        const QJsonObject remote = json(R"({
            "llm":[{"model":"gpt-5.5","name":"GPT 5.5","tags":[{"text":"快","color":"green"}]},
                   {"model":"claude-4.8-opus","isDefault":true}],
            "text-to-image":[{"model":"seedream-4","paramSchema":{"qualities":["high"]}}],
            "video":[{"model":"kling-v2","isDefault":true,"paramSchema":{"durations":[5,10]}}],
            "audio":[{"model":"tts-1","name":"语音"}]})");
        const AiConfig once = RemoteModels::apply(AiDefaults::config(), remote);
        AiConfig twice = RemoteModels::apply(once, remote);
        QCOMPARE(twice.configVersion, once.configVersion + 1);
        // The counter is the one field expected to differ. Aligning it first lets the next line
        // compare the complete configurations, including fields this test does not name.
        twice.configVersion = once.configVersion;
        QCOMPARE(twice, once);
        // The entry marked isDefault wins although it stands second in its list. No image entry is
        // marked, so that choice lands on the one image model offered.
        QCOMPARE(once.textModel, QStringLiteral("default::claude-4.8-opus"));
        QCOMPARE(once.videoModel, QStringLiteral("default::kling-v2"));
        QCOMPARE(once.imageModel, QStringLiteral("default::seedream-4"));
        // Parameter schemas are keyed by bare model name and kept apart for images and video. A
        // model without a paramSchema gets no entry.
        QCOMPARE(once.imageParamSchemas, json(R"({"seedream-4":{"qualities":["high"]}})"));
        QCOMPARE(once.videoParamSchemas, json(R"({"kling-v2":{"durations":[5,10]}})"));
        // Metadata comes from the audio list as well. Models that bring neither a name nor tags,
        // such as "claude-4.8-opus", leave no empty entry behind.
        QCOMPARE(once.modelMeta,
                 json(R"({"gpt-5.5":{"name":"GPT 5.5","tags":[{"text":"快","color":"green"}]},
                          "tts-1":{"name":"语音"}})"));
    }

    // The choice made by hand is still offered in the second catalogue, yet the entry marked
    // isDefault replaces it. This is the first step of the pick rule, seen through apply().
    void aChangedAnswerReplacesTheUsersDefault() {
        AiConfig config = RemoteModels::apply(AiDefaults::config(), json(kSmallCatalogue));
        config.imageModel = "default::seedream-4";
        config = RemoteModels::apply(
            config,
            json(
                R"({"text-to-image":[{"model":"seedream-4"},{"model":"rada-gpt-i2i","isDefault":true}]})"));
        QCOMPARE(config.imageModel, QStringLiteral("default::rada-gpt-i2i"));
    }

    // A catalogue without a usable text, image or video entry is treated as no answer, so a faulty
    // reply cannot wipe the models already configured.
    void brokenCatalogues_data() {
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<QStringList>("firstChannelModels"); // empty: nothing changes
        QTest::newRow("no lists") << QByteArray("{}") << QStringList();
        // A string or an object in place of a list counts as a missing list; its content is not
        // searched for models.
        QTest::newRow("lists of the wrong type")
            << QByteArray(R"({"llm":"gpt","video":{"model":"x"}})") << QStringList();
        // A usable entry is an object whose model is a non-empty string. The number 7 is not
        // converted.
        QTest::newRow("entries without model")
            << QByteArray(R"({"llm":[{"name":"无名"},{"model":""},{"model":7},"gpt",null]})")
            << QStringList();
        // Audio entries can add metadata to a catalogue, but alone they do not make it worth
        // applying.
        QTest::newRow("only audio")
            << QByteArray(R"({"audio":[{"model":"tts-1"}]})") << QStringList();
        // Names are trimmed before duplicates are removed: " deepseek-chat " and "deepseek-chat"
        // become one entry, and the entry without a model between them is skipped.
        QTest::newRow("some good entries")
            << QByteArray(
                   R"({"llm":[{"model":" deepseek-chat "},{"name":"x"},{"model":"deepseek-chat"}],)"
                   R"("text-to-image":[{"model":"flux-1","tags":"new"}]})")
            << QStringList{"deepseek-chat", "flux-1"};
    }

    void brokenCatalogues() {
        QFETCH(QByteArray, remote);
        QFETCH(QStringList, firstChannelModels);
        const AiConfig before = AiDefaults::config();
        const AiConfig after = RemoteModels::apply(before, json(remote));
        if (firstChannelModels.isEmpty()) {
            // The comparison covers the whole configuration, so the version counter must stand
            // still too.
            QCOMPARE(after, before);
            return;
        }
        QCOMPARE(after.channels.first().models, firstChannelModels);
        QVERIFY(after.modelMeta.isEmpty()); // tags of the wrong type are left out
    }

    // With no channel to hold the models, apply() creates one with the id "default" and takes over
    // the base URL from the top-level field. Losing that URL would send a user of the
    // single-endpoint layout elsewhere.
    void catalogueWithoutChannelsMakesOne() {
        AiConfig config = AiDefaults::config();
        config.channels.clear();
        config.baseUrl = "https://legacy.example/v1";
        const AiConfig after = RemoteModels::apply(config, json(kSmallCatalogue));
        QCOMPARE(after.channels.size(), 1);
        QCOMPARE(after.channels.first().id, QStringLiteral("default"));
        QCOMPARE(after.channels.first().baseUrl, QStringLiteral("https://legacy.example/v1"));
    }

    // The fields are compared one at a time because the image default follows a different rule
    // from the others.
    void loadingAnEmptyRecordRebuildsTheDefaultChannel() {
        const AiConfig loaded = ConfigLoad::fromStored({});
        const AiConfig defaults = AiDefaults::config();
        QCOMPARE(loaded.channels, defaults.channels);
        QCOMPARE(loaded.models, defaults.models);
        QCOMPARE(loaded.textModels, defaults.textModels);
        QCOMPARE(loaded.videoModel, defaults.videoModel);
        // Without a stored image default the general model stands in.
        QCOMPARE(loaded.imageModel, defaults.model);
    }

    // A record without "channels" is turned into one channel built from its top-level fields. The
    // other values are carried over, normalized or kept as unknown keys.
    void loadingASingleEndpointRecord() {
        const AiConfig loaded = ConfigLoad::fromStored(json(R"({
            "baseUrl":"https:\/\/old.example\/v1","apiFormat":"claude",
            "models":["gpt-4o","flux-1"," gpt-4o "],"model":"gpt-4o","imageModel":"flux-1",
            "videoModel":"veo-3","textModel":"deepseek-chat","videoSeconds":"","vquality":"1080",
            "systemPrompt":"你好","somethingNew":{"kept":true},"configVersion":3})"));
        QCOMPARE(loaded.channels.size(), 1);
        const ModelChannel &channel = loaded.channels.first();
        QCOMPARE(channel.id, QStringLiteral("default"));
        QCOMPARE(channel.name, QStringLiteral("默认渠道"));
        QCOMPARE(channel.baseUrl, QStringLiteral("https://old.example/v1"));
        // "claude" is not one of the formats kept here, so the channel falls back to "openai".
        QCOMPARE(channel.apiFormat, QStringLiteral("openai"));
        // " gpt-4o " is trimmed and dropped as a duplicate. "veo-3" and "deepseek-chat" occur only
        // as chosen defaults; they are appended, video before text, so that those choices can
        // still be resolved.
        QCOMPARE(channel.models, (QStringList{"gpt-4o", "flux-1", "veo-3", "deepseek-chat"}));
        QCOMPARE(loaded.models, (QStringList{"default::gpt-4o", "default::flux-1", "default::veo-3",
                                             "default::deepseek-chat"}));
        // The general model stays as stored, while the image, video and text defaults become
        // references. Code comparing them has to allow for both forms.
        QCOMPARE(loaded.model, QStringLiteral("gpt-4o"));
        QCOMPARE(loaded.imageModel, QStringLiteral("default::flux-1"));
        QCOMPARE(loaded.videoModel, QStringLiteral("default::veo-3"));
        QCOMPARE(loaded.textModel, QStringLiteral("default::deepseek-chat"));
        // The record holds no lists per capability, so they are derived from the model names:
        // "flux-1" is image, "veo-3" video and the remaining two are text.
        QCOMPARE(loaded.imageModels, QStringList{"default::flux-1"});
        QCOMPARE(loaded.videoModels, QStringList{"default::veo-3"});
        QCOMPARE(loaded.textModels, (QStringList{"default::gpt-4o", "default::deepseek-chat"}));
        QCOMPARE(loaded.videoSeconds, QStringLiteral("6"));
        QCOMPARE(loaded.vquality, QStringLiteral("1080"));
        QCOMPARE(loaded.systemPrompt, QStringLiteral("你好"));
        // Loading does not count as a change, so the version stays at 3.
        QCOMPARE(loaded.configVersion, 3);
        QCOMPARE(loaded.apiFormat, QStringLiteral("openai"));
        // Keys the program does not know survive loading and saving, so a record is not stripped
        // of data by passing through here.
        QCOMPARE(loaded.toJson(false).value("somethingNew").toObject(), json(R"({"kept":true})"));
    }

    // Each fault in this record is repaired or dropped on its own; one bad value does not discard
    // the rest.
    void loadingRepairsChannelsAndDefaults() {
        const AiConfig loaded = ConfigLoad::fromStored(json(R"({
            "channels":[{"models":["gpt-5.5"," ","gpt-5.5"],"apiFormat":"gemini"},
                        {"id":" ","name":"","models":["kling-v2","seedream-4"]},
                        "not a channel"],
            "model":"default::gpt-5.5",
            "imageModel":"channel-2::retired-image",
            "textModels":[" gpt-5.5","default::gpt-5.5","gone::x","bare-unknown",""],
            "videoParamSchemas":[1,2],"modelMeta":"x","configVersion":"seven",
            "desktopSavePath":5,"channelMode":"local"})"));
        // The string entry is skipped, which leaves two channels. Without usable ids the first
        // becomes "default" and the second takes its number from its place, "channel-2"; the
        // generated names follow the same pattern.
        QCOMPARE(loaded.channels.size(), 2);
        QCOMPARE(loaded.channels[0].id, QStringLiteral("default"));
        QCOMPARE(loaded.channels[0].name, QStringLiteral("默认渠道"));
        // The missing URL is filled in by format, here from "gemini".
        QCOMPARE(loaded.channels[0].baseUrl, AiDefaults::geminiBaseUrl);
        QCOMPARE(loaded.channels[0].models, QStringList{"gpt-5.5"});
        QCOMPARE(loaded.channels[1].id, QStringLiteral("channel-2"));
        QCOMPARE(loaded.channels[1].name, QStringLiteral("渠道 2"));
        // A default that is no longer offered resolves to nothing; the picker shows its
        // placeholder.
        QCOMPARE(loaded.imageModel, QString());
        // A bare name no channel lists stays bare.
        QCOMPARE(loaded.videoModel, QStringLiteral("rada-seedance-2-fast"));
        // " gpt-5.5" is trimmed and resolved to "default::gpt-5.5", which makes the second entry a
        // duplicate. "gone::x" names a missing channel and is dropped, while "bare-unknown" names
        // no channel and stays.
        QCOMPARE(loaded.textModels, (QStringList{"default::gpt-5.5", "bare-unknown"}));
        // These two lists were not stored, so they are derived from the channels' models by
        // capability.
        QCOMPARE(loaded.imageModels, QStringList{"channel-2::seedream-4"});
        QCOMPARE(loaded.videoModels, QStringList{"channel-2::kling-v2"});
        // A value that is not an object becomes an empty object, so later lookups by model name
        // simply find nothing.
        QCOMPARE(loaded.videoParamSchemas, QJsonObject());
        QCOMPARE(loaded.modelMeta, QJsonObject());
        // Text that is not a number loads as 0.
        QCOMPARE(loaded.configVersion, 0);
        // Plain text settings do convert a number, unlike the name in the model metadata.
        QCOMPARE(loaded.desktopSavePath, QStringLiteral("5"));
        // The stored "local" is not kept; the mode is "remote" after loading.
        QCOMPARE(loaded.channelMode, QStringLiteral("remote"));
    }

    // A channel draft is completed here: blanks are replaced, texts trimmed and model names
    // normalized.
    void createModelChannel() {
        const ModelChannel made = ModelSelection::createModelChannel(
            {"", "  ", "", "k", "Gemini", {"a", "default::a", " b ", ""}});
        // The missing id is replaced by a generated one; its length is checked, not its
        // characters.
        QCOMPARE(made.id.size(), 21);
        QCOMPARE(made.name, QStringLiteral("新渠道"));
        QCOMPARE(made.apiFormat, QStringLiteral("openai")); // only "gemini" exactly
        // The URL follows the format after it has been normalized: "Gemini" has become "openai",
        // so the OpenAI address is used. Choosing the URL from the raw text first could leave the
        // two out of step.
        QCOMPARE(made.baseUrl, AiDefaults::openAiBaseUrl);
        QCOMPARE(made.apiKey, QStringLiteral("k"));
        // "default::a" is reduced to "a" before duplicates are removed, since a channel stores
        // bare names. That leaves "a" and the trimmed "b".
        QCOMPARE(made.models, (QStringList{"a", "b"}));
        const ModelChannel gemini =
            ModelSelection::createModelChannel({" g ", "谷歌", " ", "", "gemini", {}});
        QCOMPARE(gemini.id, QStringLiteral("g"));
        QCOMPARE(gemini.baseUrl, AiDefaults::geminiBaseUrl);
    }

    // The key and the format must come from the same channel, or a request would carry one
    // provider's key in another provider's format. The rows check both for that reason.
    void requestConfigTakesTheChannelOfTheReference_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("apiFormat");
        QTest::newRow("reference") << "g::gpt-5.5"
                                   << "gpt-5.5"
                                   << "key-2"
                                   << "gemini";
        QTest::newRow("bare, first listing it") << "gemini-3-pro"
                                                << "gemini-3-pro"
                                                << "key-2"
                                                << "gemini";
        // Both channels list this name, and the first in channel order wins. A reference is needed
        // to reach the second.
        QTest::newRow("bare, listed twice") << "gpt-5.5"
                                            << "gpt-5.5"
                                            << "key-1"
                                            << "openai";
        // An unknown channel falls back to the first one, and the model name still loses its
        // prefix: "x::y" is requested as "y".
        QTest::newRow("unknown channel") << "x::y"
                                         << "y"
                                         << "key-1"
                                         << "openai";
        QTest::newRow("empty takes model") << ""
                                           << "gpt-5.5"
                                           << "key-1"
                                           << "openai";
    }

    // The result is a full AiConfig whose top-level key, format and model have been replaced, so
    // the code sending the request needs no knowledge of channels.
    void requestConfigTakesTheChannelOfTheReference() {
        QFETCH(QString, reference);
        QFETCH(QString, model);
        QFETCH(QString, apiKey);
        QFETCH(QString, apiFormat);
        const AiConfig request =
            ModelSelection::resolveModelRequestConfig(twoChannels(), reference);
        QCOMPARE(request.model, model);
        QCOMPARE(request.apiKey, apiKey);
        QCOMPARE(request.apiFormat, apiFormat);
    }

    // With no channel to copy from, the top-level URL and key are used as they are. The reference
    // is still reduced to its model name.
    void requestConfigWithoutChannelsUsesTheLegacyFields() {
        AiConfig config = AiDefaults::config();
        config.channels.clear();
        config.baseUrl = "https://legacy.example";
        config.apiKey = "legacy-key";
        const AiConfig request = ModelSelection::resolveModelRequestConfig(config, "a::b");
        QCOMPARE(request.baseUrl, QStringLiteral("https://legacy.example"));
        QCOMPARE(request.apiKey, QStringLiteral("legacy-key"));
        QCOMPARE(request.model, QStringLiteral("b"));
    }

    // Selecting by capability returns the configured lists themselves, not a fresh guess from the
    // names.
    void selectableAndReady() {
        const AiConfig config = AiDefaults::config();
        QCOMPARE(ModelSelection::selectableModelsByCapability(config, "image"), config.imageModels);
        QCOMPARE(ModelSelection::selectableModelsByCapability(config, "video"), config.videoModels);
        QCOMPARE(ModelSelection::selectableModelsByCapability(config, "text"), config.textModels);
        QCOMPARE(ModelSelection::selectableModelsByCapability(config, ""), config.models);
        // With the same configuration, the answer turns on whether the model name holds more than
        // blanks.
        QVERIFY(!ModelSelection::isAiConfigReady(config, "  "));
        QVERIFY(ModelSelection::isAiConfigReady(config, " gpt "));
    }

    // Matching ignores letter case and looks anywhere in the name, so "rada-gpt-i2i" still finds
    // "gpt". Names without a match share the processor icon.
    void providerIcons_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("icon");
        QTest::newRow("claude") << "default::claude-4.8-opus"
                                << "qrc:/icons/claude.svg";
        QTest::newRow("anthropic") << "Anthropic-x"
                                   << "qrc:/icons/claude.svg";
        QTest::newRow("google") << "google-imagen"
                                << "qrc:/icons/gemini.svg";
        QTest::newRow("gpt") << "rada-gpt-i2i"
                             << "qrc:/icons/openai.svg";
        // Both words match here, so the order of the checks decides: "gemini" has to be tested
        // before "gpt".
        QTest::newRow("first line wins") << "gemini-gpt"
                                         << "qrc:/icons/gemini.svg";
        QTest::newRow("grok") << "grok-4"
                              << "qrc:/icons/grok.svg";
        QTest::newRow("deepseek") << "deepseek-chat"
                                  << "qrc:/icons/deepseek.svg";
        QTest::newRow("glm") << "GLM-4.5"
                             << "qrc:/icons/glm.svg";
        QTest::newRow("other") << "kling-v2"
                               << "qrc:/icons/processor.svg";
    }

    void providerIcons() {
        QFETCH(QString, reference);
        QFETCH(QString, icon);
        // No configuration is passed in, so the icon cannot depend on channel settings or
        // metadata.
        QCOMPARE(ModelDisplay::providerIcon(reference), icon);
    }
};

// The macro supplies main() and runs the private slots. Because the Q_OBJECT class is defined in a
// .cpp file, its generated moc code has to be included below it.
QTEST_MAIN(ModelRulesTest)
#include "tst_model_rules.moc"
