/*
 * Runs canvas archives through export and import, then inspects the archive's bytes, the canvas
 * store, the blob stores and the staging folder. A test builds one or two profiles, gets an
 * archive either from a real export or by hand from JSON and ZIP entries, and waits for the
 * transfer's callback before it looks at the outcome. The store and the transfer of a profile
 * share one media store, so what an import left behind is read there and not only from the
 * returned result. For refused imports the tests look for one fixed message and for leftovers
 * among boards, blobs and staged files.
 */
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "CanvasBundle.h"
#include "CanvasDocument.h"
#include "CanvasStore.h"
#include "CanvasTransfer.h"
#include "Ids.h"
#include "ZipFixture.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <zip.h>

namespace {
const QString FailureText = QStringLiteral("导入失败，请选择有效的画布压缩包");

// A profile with a canvas store, its media and the bundle transfer.
struct Profile {
    Profile()
        : store(&storage, media.media.get(), media.cleanup.get())
        , transfer(&store, media.media.get()) {}

    // Turns the callback-style export into a call that returns its Result, so a test can open the
    // archive on the next line. `ids` also sets the order of the boards in the archive: {second,
    // first} puts the files of `second` before those of `first`.
    Result<void> exportTo(const QStringList &ids, const QString &path) {
        return MediaFixture::await<Result<void>>(
            [&](auto done) { transfer.exportProjects(ids, path, done); });
    }
    Result<int> importFrom(const QString &path) {
        return MediaFixture::await<Result<int>>(
            [&](auto done) { transfer.importBundle(path, done); });
    }
    // Imports a board with one node per key and returns the id the store gave it. The start of the
    // key picks the type: `image:` makes an image node, anything else a video node. The keys need
    // no blob behind them, which lets a test name a picture that does not exist.
    QString boardWith(const QString &title, const QStringList &keys) {
        CanvasProject project;
        project.title = title;
        for (const QString &key : keys) {
            CanvasNode node = *CanvasNode::create(key.startsWith("image:") ? "image" : "video", {},
                                                  Ids::placedNodeId("image", 1));
            node.setMetadataField("content", "file:///x");
            node.setMetadataField("storageKey", key);
            project.nodes.append(node);
        }
        return store.importProject(project);
    }
    // Counts the files lying directly in the picture store's staging folder; subfolders are not
    // searched. Tests expect 0 after finished imports, successful or refused, since a leftover
    // would mean that an import ended without clearing its temporary files.
    int stagedFiles() const {
        int count = 0;
        for (QDirIterator it(media.media->pictures().stagingDirectory(), QDir::Files); it.hasNext();
             it.next())
            ++count;
        return count;
    }

    // Members are built in the order written here, whatever the initialiser list says. `store`
    // takes pointers from `media` and to `storage`, and `transfer` takes both `store` and `media`,
    // so each must stay below what it uses. Destruction runs the other way, so the transfer goes
    // before the stores it points to.
    MediaFixture media;
    RecordingStateStorage storage;
    CanvasStore store;
    CanvasTransfer transfer;
};

struct ArchiveEntry {
    QString name;
    QByteArray data;
    bool stored;
};

// Reads the archive with libzip itself rather than through the import, so an export is judged by
// an independent reader. Entries keep their archive order, which tests use to check that
// projects.json comes first. An archive that does not open gives an empty list.
QList<ArchiveEntry> readArchive(const QString &path) {
    QList<ArchiveEntry> entries;
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        QByteArray data(qsizetype(stat.size), '\0');
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        // fromUtf8 copies the name out, because stat.name points into the archive and is gone once
        // the archive is discarded below.
        entries.append({QString::fromUtf8(stat.name), data, stat.comp_method == ZIP_CM_STORE});
    }
    zip_discard(archive);
    return entries;
}

// Wraps board entries in the outer object of a bundle. There is no `exportedAt`, which an export
// does write, and imports built on this still succeed.
QByteArray manifest(const QJsonArray &projects) {
    return QJsonDocument(QJsonObject{{"app", "skyboard"}, {"version", 3}, {"projects", projects}})
        .toJson();
}

// Builds a board entry with a single image node that refers to `key`. The node's key and the
// `files` list are set apart, so a test can list a file under a key that no node uses, or leave
// the node's key empty by omitting `key`.
QJsonObject boardEntry(const QJsonArray &files, const QString &key = {}) {
    QJsonObject node{
        {"id", "image-1-abcde"}, {"type", "image"}, {"metadata", QJsonObject{{"storageKey", key}}}};
    return {
        {"project", QJsonObject{{"id", "old"}, {"title", "包里的板"}, {"nodes", QJsonArray{node}}}},
        {"files", files}};
}

// `bytes` is 1 whatever the entry really holds. Imports with larger entries still succeed, so the
// stated number does not limit what is read.
QJsonObject fileEntry(const QString &key, const QString &path, const QString &type = "image/png") {
    return {{"storageKey", key}, {"path", path}, {"mimeType", type}, {"bytes", 1}};
}

// Every text inside a JSON value, keys included, for checks over a whole record.
void collectStrings(const QJsonValue &value, QStringList &out) {
    if (value.isString()) {
        out << value.toString();
    } else if (value.isArray()) {
        for (const QJsonValue item : value.toArray())
            collectStrings(item, out);
    } else if (value.isObject()) {
        // Kept in a local because toObject() returns by value: begin() and end() taken from two
        // separate calls would belong to different objects.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            out << it.key();
            collectStrings(it.value(), out);
        }
    }
}

// Files below `folder` whose bytes are exactly `bytes`.
QStringList filesHolding(const QString &folder, const QByteArray &bytes) {
    QStringList found;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            found << file.fileName();
    }
    return found;
}
} // namespace

// Bundles out and in: the format, the media they carry, and every broken file refused cleanly.
class CanvasBundleTest : public QObject {
    Q_OBJECT

private slots:
    void fileNamesFollowTheTypeAndKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "image:AbC"
                             << "image/png"
                             << "image_AbC.png";
        QTest::newRow("jpeg") << "image:AbC"
                              << "image/jpeg"
                              << "image_AbC.jpg";
        QTest::newRow("webp") << "image:AbC"
                              << "image/webp"
                              << "image_AbC.webp";
        QTest::newRow("gif") << "image:AbC"
                             << "image/gif"
                             << "image_AbC.gif";
        QTest::newRow("mp4") << "video:x"
                             << "video/mp4"
                             << "video_x.mp4";
        QTest::newRow("webm") << "video:x"
                              << "video/webm"
                              << "video_x.webm";
        // With no type to go by, the key's prefix decides: an image key gets .png. In the next row
        // a type without a known extension on another prefix gets .bin, even audio/mpeg.
        QTest::newRow("unknown picture") << "image:x"
                                         << ""
                                         << "image_x.png";
        QTest::newRow("unknown media") << "audio:x"
                                       << "audio/mpeg"
                                       << "audio_x.bin";
        // Each of the nine characters between the letters turns into one underscore; they are
        // characters that Windows forbids in file names.
        QTest::newRow("odd characters") << "a\\b/c:d*e?f\"g<h>i|j"
                                        << "x"
                                        << "a_b_c_d_e_f_g_h_i_j.bin";
    }
    void fileNamesFollowTheTypeAndKey() {
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QCOMPARE(CanvasBundle::blobFileName(key, type), name);
    }

    void archiveNames() {
        QCOMPARE(CanvasBundle::archiveFileName({"我的板"}), QStringLiteral("我的板.zip"));
        QCOMPARE(CanvasBundle::archiveFileName({""}), QStringLiteral("云雀工坊.zip"));
        QCOMPARE(CanvasBundle::archiveFileName({"a/b:c"}), QStringLiteral("a_b_c.zip"));
        QCOMPARE(CanvasBundle::archiveFileName({"a", "b", "c"}),
                 QStringLiteral("云雀工坊-3个项目.zip"));
    }

    void boardWithoutMediaExportsOnlyTheManifest() {
        Profile profile;
        const QString id = profile.store.createProject("空板");
        const QString path = profile.media.dir.filePath("empty.zip");
        QVERIFY(profile.exportTo({id}, path).ok());
        const QList<ArchiveEntry> entries = readArchive(path);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].name, QStringLiteral("projects.json"));
        QVERIFY(entries[0].stored);
        // Two spaces of indent, where QJsonDocument's own indented output uses four, so the export
        // cannot simply write toJson() here.
        QVERIFY(entries[0].data.startsWith("{\n  \""));
        const QJsonObject manifest = QJsonDocument::fromJson(entries[0].data).object();
        QCOMPARE(manifest.value("app").toString(), QStringLiteral("skyboard"));
        QCOMPARE(manifest.value("version").toInt(), 3);
        QVERIFY(!manifest.value("exportedAt").toString().isEmpty());
        const QJsonObject board = manifest.value("projects").toArray()[0].toObject();
        QCOMPARE(board.value("project").toObject(), profile.store.openProject(id)->toJson());
        QCOMPARE(board.value("files").toArray(), QJsonArray());
    }

    void boardsTravelWithTheirMedia() {
        Profile from;
        const QByteArray png = MediaFixture::png();
        const QString picture = from.media.storeImage(png);
        const QString video = from.media.storeMedia("video", "video bytes");
        // A well-formed key with no blob stored. The export must still succeed and leave that file
        // out; the node keeps its key on the other side.
        const QString missing = "image:" + Ids::randomId();
        const QString first = from.boardWith("第一", {picture, video, missing});
        const QString second = from.boardWith("第二", {picture});
        const QString path = from.media.dir.filePath("two.zip");
        QVERIFY(from.exportTo({second, first}, path).ok());

        const QList<ArchiveEntry> entries = readArchive(path);
        QCOMPARE(entries.first().name, QStringLiteral("projects.json"));
        QStringList names;
        for (const ArchiveEntry &entry : entries) {
            QVERIFY(entry.stored);
            names << entry.name;
        }
        const QString pictureName = CanvasBundle::blobFileName(picture, "image/png");
        // The shared picture is in the archive twice, once in the folder of each board, as a board
        // carries its own files. The key without a blob has no entry.
        QCOMPARE(names.mid(1), (QStringList{
                                   "projects/" + second + "/files/" + pictureName,
                                   "projects/" + first + "/files/" + pictureName,
                                   "projects/" + first + "/files/" +
                                       CanvasBundle::blobFileName(video, "video/mp4"),
                               }));

        Profile to;
        const auto imported = to.importFrom(path);
        QVERIFY2(imported.ok(), qPrintable(imported.error()));
        QCOMPARE(imported.value(), 2);
        QCOMPARE(to.store.count(), 2);
        QCOMPARE(to.store.projects()->at(0).title, QStringLiteral("第一"));
        QVERIFY(to.store.projects()->at(0).id != first);
        // Local addresses stay home: the bundle names the storage keys they came from.
        QVERIFY(!entries.first().data.contains("file:"));
        // The expected nodes are the sender's with each content replaced by its storage key. That
        // holds for the missing picture too, whose key arrives with nothing to resolve it.
        QList<CanvasNode> sent = from.store.openProject(first)->nodes;
        for (CanvasNode &node : sent)
            node.setMetadataField("content", node.storageKey());
        QCOMPARE(to.store.projects()->at(0).nodes, sent);
        const auto blob = MediaFixture::await<Result<std::optional<BlobStore::Blob>>>(
            [&](auto done) { to.media.media->getImageBlob(picture, nullptr, done); });
        QCOMPARE(blob.value()->bytes, png);
        QCOMPARE(blob.value()->mimeType, QStringLiteral("image/png"));
        QCOMPARE(to.media.keySet(to.media.media->media()), QSet<QString>{video});
        QCOMPARE(to.stagedFiles(), 0);

        // The same bundle again: two more boards sharing the same keys.
        QCOMPARE(to.importFrom(path).value(), 2);
        QCOMPARE(to.store.count(), 4);
        // The list now reads first, second, first, second, so 0 and 2 are two copies of the same
        // board.
        QCOMPARE(to.store.projects()->at(0).nodes, to.store.projects()->at(2).nodes);
        QCOMPARE(to.media.keys(to.media.media->pictures()).size(), 1);
    }

    // A bundle naming a private file of this machine: the file stays where it is, the node
    // shows no picture, and the rest of the board arrives.
    void bundlesCannotReachLocalFiles() {
        Profile profile;
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(".ssh"));
        // A decodable picture, so that only the address rule can keep it out of the store.
        const QByteArray secret = MediaFixture::png({5, 3});
        const QString secretPath = home.filePath(".ssh/id_rsa");
        {
            QFile file(secretPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(secret);
        }
        const QString address = QUrl::fromLocalFile(secretPath).toString();
        const QString key = "image:" + Ids::randomId();
        const QString unsentKey = "image:" + Ids::randomId();
        // Four cases in one board: an address alone, an address with leading spaces, a capital
        // scheme and a key beside it, a key that the bundle does deliver, and a text whose content
        // is words and not an address.
        const QJsonArray nodes{
            QJsonObject{{"id", "image-1-stole"},
                        {"type", "image"},
                        {"metadata", QJsonObject{{"content", address}, {"status", "success"}}}},
            QJsonObject{{"id", "image-2-keyed"},
                        {"type", "image"},
                        {"metadata", QJsonObject{{"content", "  FILE://" + secretPath},
                                                 {"storageKey", unsentKey}}}},
            QJsonObject{{"id", "image-3-given"},
                        {"type", "image"},
                        {"metadata", QJsonObject{{"content", key}, {"storageKey", key}}}},
            QJsonObject{{"id", "text-4-words"},
                        {"type", "text"},
                        {"metadata", QJsonObject{{"content", "留下的文字"}}}},
        };
        const QJsonArray sessions{QJsonObject{
            {"messages", QJsonArray{QJsonObject{
                             {"references", QJsonArray{QJsonObject{{"dataUrl", address}}}}}}}}};
        ZipFixture zip;
        zip.add("projects.json",
                manifest({QJsonObject{{"project", QJsonObject{{"id", "old"},
                                                              {"title", "带私密地址的板"},
                                                              {"nodes", nodes},
                                                              {"chatSessions", sessions}}},
                                      {"files", QJsonArray{fileEntry(key, "a.png")}}}}));
        zip.add("a.png", MediaFixture::png());
        const QString path = profile.media.dir.filePath("hostile.zip");
        QVERIFY(zip.write(path));

        const auto imported = profile.importFrom(path);
        QVERIFY2(imported.ok(), qPrintable(imported.error()));
        QCOMPARE(imported.value(), 1);
        const CanvasProject board = profile.store.projects()->at(0);
        QCOMPARE(board.nodes.size(), 4);
        // The first node has no key to fall back on, so its content ends empty; the second falls
        // back to its key although the bundle has no such file.
        QCOMPARE(board.nodes[0].content(), QString());
        QCOMPARE(board.nodes[1].content(), unsentKey);
        QCOMPARE(board.nodes[3].content(), QStringLiteral("留下的文字"));
        QCOMPARE(profile.media.keys(profile.media.media->pictures()), QStringList{key});

        // Opening the board resolves what it can and copies nothing else in.
        CanvasDocument document(&profile.store);
        document.open(board.id);
        QTRY_VERIFY(document.isLoaded());
        QCOMPARE(document.nodes()[0].content(), QString());
        QCOMPARE(document.nodes()[0].storageKey(), QString());
        QCOMPARE(document.nodes()[2].content(), profile.media.media->pictures().cachedAddress(key));
        QCOMPARE(profile.media.keys(profile.media.media->pictures()), QStringList{key});
        // The default picture in a.png has to differ in bytes from the one made with {5, 3}, or
        // its rightful copy would be found here.
        QCOMPARE(filesHolding(profile.media.dir.path(), secret), QStringList());

        QStringList texts;
        // Reads the record again after the document has opened it, so that anything opening wrote
        // back is searched as well.
        collectStrings(profile.store.openProject(board.id)->toJson(), texts);
        for (const QString &text : texts) {
            QVERIFY2(!text.contains(secretPath) && !text.contains(".ssh"), qPrintable(text));
            QVERIFY2(!text.trimmed().startsWith("file:", Qt::CaseInsensitive), qPrintable(text));
        }
    }

    // Whatever a stored board holds (resolved picture and video addresses, chat references), the
    // manifest it leaves in names no file or folder of this machine.
    void exportedManifestsNameNoLocalPath() {
        Profile from;
        const QString picture = from.media.storeImage();
        const QString video = from.media.storeMedia("video", "video bytes");
        CanvasProject project;
        project.title = "本机的板";
        for (const QString &key : {picture, video}) {
            CanvasNode node = *CanvasNode::create(key.startsWith("image:") ? "image" : "video", {},
                                                  Ids::placedNodeId("image", 1));
            node.setMetadataField("content", from.media.media->storeFor(key).cachedAddress(key));
            node.setMetadataField("storageKey", key);
            project.nodes.append(node);
        }
        // An image with an address but no key, whose file is never created: nothing can stand in
        // for the address, and the export must still leave it out.
        CanvasNode orphan = *CanvasNode::create("image", {}, Ids::placedNodeId("image", 2));
        orphan.setMetadataField("content",
                                QUrl::fromLocalFile(from.media.dir.filePath("x.png")).toString());
        project.nodes.append(orphan);
        project.chatSessions = {ChatSession{
            QJsonArray{QJsonObject{
                {"references", QJsonArray{QJsonObject{
                                   {"dataUrl", from.media.media->pictures().cachedAddress(picture)},
                                   {"storageKey", picture}}}}}},
            {}}};
        const QString id = from.store.importProject(project);
        // Makes sure that the stored board does hold a local address; otherwise the search below
        // would pass without testing anything.
        QVERIFY(from.store.openProject(id)->nodes[0].content().startsWith("file:"));
        const QString path = from.media.dir.filePath("out.zip");
        QVERIFY(from.exportTo({id}, path).ok());

        const QList<ArchiveEntry> entries = readArchive(path);
        // The manifest, the picture and the video. The chat reference to the same picture adds no
        // second copy and the orphan adds nothing.
        QCOMPARE(entries.size(), 3);
        QStringList texts;
        collectStrings(QJsonDocument::fromJson(entries.first().data).object(), texts);
        const QStringList machinePaths{from.media.dir.path(), QDir::homePath(), QDir::tempPath()};
        for (const QString &text : texts) {
            QVERIFY2(!text.contains("file:", Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(!QDir::isAbsolutePath(text) || text.isEmpty(), qPrintable(text));
            for (const QString &machinePath : machinePaths)
                QVERIFY2(!text.contains(machinePath), qPrintable(text));
        }
        // The keys must survive, so an export that merely dropped its media references would fail
        // here.
        QVERIFY(texts.contains(picture));
        QVERIFY(texts.contains(video));
    }

    void brokenBundlesAddNothing_data() {
        QTest::addColumn<QByteArray>("archive");
        const QString key = "image:" + Ids::randomId();
        const QByteArray good = manifest({boardEntry({fileEntry(key, "f.png")}, key)});
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 this is not an archive at all");
        QTest::newRow("empty file") << QByteArray();
        {
            ZipFixture zip;
            zip.add("projects.json", good);
            zip.add("f.png", MediaFixture::png());
            const QByteArray whole = zip.bytes();
            // A ZIP file ends with a directory record of at least 22 bytes. Cutting off 30 damages
            // that ending, while the entries at the front stay whole.
            QTest::newRow("truncated") << whole.left(whole.size() - 30);
        }
        // Takes raw text and not a JSON value, as a QJsonDocument could not produce the row with
        // broken JSON.
        const auto withManifest = [](const QByteArray &text) {
            ZipFixture zip;
            zip.add("projects.json", text);
            return zip.bytes();
        };
        {
            ZipFixture zip;
            zip.add("other.json", good);
            QTest::newRow("no manifest") << zip.bytes();
        }
        QTest::newRow("manifest not json") << withManifest("{not json");
        QTest::newRow("manifest a list") << withManifest("[]");
        QTest::newRow("no projects") << withManifest("{\"app\": \"skyboard\"}");
        QTest::newRow("projects not a list") << withManifest("{\"projects\": {}}");
        QTest::newRow("entry not an object") << withManifest("{\"projects\": [3]}");
        QTest::newRow("project a text") << withManifest("{\"projects\": [{\"project\": \"x\"}]}");
        QTest::newRow("nodes a text")
            << withManifest("{\"projects\": [{\"project\": {\"nodes\": \"x\"}}]}");
        QTest::newRow("files an object")
            << withManifest("{\"projects\": [{\"project\": {}, \"files\": {}}]}");
        QTest::newRow("path a number") << withManifest(
            manifest({boardEntry({QJsonObject{{"storageKey", key}, {"path", 5}}})}));
        // The entry f.png is present in these rows, so the key alone must get the bundle refused:
        // keys with a path, a slash, a backslash or a NUL in them, an unknown prefix, and no
        // prefix.
        for (const QString &bad :
             {QStringLiteral("image:../../../../tmp/yunque-evil"),
              QStringLiteral("image:aaaaaaaaaa/aaaaaaaaaa"),
              QStringLiteral("image:aaaaaaaaaa\\aaaaaaaaaa"),
              QStringLiteral("image:aaaaaaaaaa") + QChar(u'\0') + "aaaaaaaaaa",
              QStringLiteral("sticker:aaaaaaaaaaaaaaaaaaaaa"), QStringLiteral("..")}) {
            ZipFixture zip;
            zip.add("projects.json", manifest({boardEntry({fileEntry(bad, "f.png")})}));
            zip.add("f.png", MediaFixture::png());
            // qPrintable hands over a C string, which ends at the first NUL; without the
            // replacement that row's name would be cut short.
            QTest::newRow(qPrintable("key " + QString(bad).replace(QChar(u'\0'), "<NUL>")))
                << zip.bytes();
        }
        {
            // The headers say 5 bytes; the entry holds far more.
            ZipFixture zip;
            zip.add("projects.json", good);
            zip.add("f.png", QByteArray(4096, 'x'), 5);
            QTest::newRow("entry larger than stated") << zip.bytes();
        }
        {
            ZipFixture zip;
            zip.add("projects.json", good);
            // Sixteen real bytes that claim to be 4294967280, just below the 32-bit limit of a ZIP
            // size field. Memory set aside from the header's figure would be nearly 4 GiB.
            zip.add("f.png", QByteArray(16, 'x'), 0xFFFFFFF0);
            QTest::newRow("entry stating an absurd size") << zip.bytes();
        }
    }
    void brokenBundlesAddNothing() {
        QFETCH(QByteArray, archive);
        Profile profile;
        // One board exists beforehand, so a count of 1 afterwards shows that nothing was added and
        // nothing lost.
        profile.store.createProject("原有");
        const QString path = profile.media.dir.filePath("broken.zip");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(archive);
        file.close();
        const auto imported = profile.importFrom(path);
        QVERIFY(!imported.ok());
        QCOMPARE(imported.error(), FailureText);
        QCOMPARE(profile.store.count(), 1);
        QVERIFY(profile.media.keys(profile.media.media->pictures()).isEmpty());
        QCOMPARE(profile.stagedFiles(), 0);
        QVERIFY(!QFile::exists("/tmp/yunque-evil"));
        QVERIFY(!profile.transfer.isBusy());
    }

    void importFailuresKeepTheirCauseForTheLog() {
        Profile profile;
        const QString key = "image:" + Ids::randomId();
        ZipFixture zip;
        zip.add("projects.json", manifest({boardEntry({fileEntry(key, "f.png")}, key)}));
        zip.add("f.png", QByteArray(4096, 'x'), 5);
        const QString damaged = profile.media.dir.filePath("damaged.zip");
        QVERIFY(zip.write(damaged));
        ZipFixture other;
        other.add("other.json", "{}");
        const QString unnamed = profile.media.dir.filePath("unnamed.zip");
        QVERIFY(other.write(unnamed));

        QStringList causes;
        for (const QString &path : {damaged, unnamed}) {
            const auto imported = profile.importFrom(path);
            QCOMPARE(imported.error(), FailureText);
            QVERIFY(!imported.cause().isEmpty());
            QVERIFY(imported.cause() != FailureText);
            causes.append(imported.cause());
        }
        QVERIFY(causes[0] != causes[1]);
    }

    void entriesBeyondTheLimitsOrTheDiskAreRefused_data() {
        QTest::addColumn<qint64>("maxEntryBytes");
        QTest::addColumn<qint64>("availableBytes");
        // The other figure is 1 << 40 (1 TiB) in each row, so only the limit named by the row can
        // refuse the 4096-byte entry: 4096 > 1024 in one, 4096 > 1000 in the other.
        QTest::newRow("entry beyond the limit") << qint64(1024) << (qint64(1) << 40);
        QTest::newRow("beyond free disk") << (qint64(1) << 40) << qint64(1000);
    }
    void entriesBeyondTheLimitsOrTheDiskAreRefused() {
        QFETCH(qint64, maxEntryBytes);
        QFETCH(qint64, availableBytes);
        Profile profile;
        profile.transfer.limits().maxEntryBytes = maxEntryBytes;
        // With no reserve the entry is weighed against availableBytes alone, and the function
        // below replaces the real disk's figure with the row's.
        profile.transfer.limits().reserveBytes = 0;
        profile.transfer.limits().availableBytes = [availableBytes](const QString &) {
            return availableBytes;
        };
        const QString key = "image:" + Ids::randomId();
        ZipFixture zip;
        zip.add("projects.json", manifest({boardEntry({fileEntry(key, "f.png")}, key)}));
        zip.add("f.png", QByteArray(4096, 'x'));
        const QString path = profile.media.dir.filePath("big.zip");
        QVERIFY(zip.write(path));
        const auto imported = profile.importFrom(path);
        QVERIFY(!imported.ok());
        QCOMPARE(imported.error(), FailureText);
        QCOMPARE(profile.store.count(), 0);
        QCOMPARE(profile.stagedFiles(), 0);
    }

    void missingEntriesAreSkippedAndRepeatedKeysReadOnce() {
        Profile profile;
        const QString key = "image:" + Ids::randomId();
        const QString absent = "video:" + Ids::randomId();
        ZipFixture zip;
        // The first board lists a video that the archive lacks and then the picture key under
        // a.png; the second lists the same key under b.png. The absent entry is skipped without
        // failing the import, and the key is settled by the first file read, so the blob is
        // "first".
        zip.add("projects.json",
                manifest({boardEntry({fileEntry(absent, "nowhere.mp4", "video/mp4"),
                                      fileEntry(key, "a.png")},
                                     key),
                          boardEntry({fileEntry(key, "b.png")}, key)}));
        zip.add("a.png", "first");
        zip.add("b.png", "second");
        const QString path = profile.media.dir.filePath("repeat.zip");
        QVERIFY(zip.write(path));
        const auto imported = profile.importFrom(path);
        QVERIFY2(imported.ok(), qPrintable(imported.error()));
        QCOMPARE(imported.value(), 2);
        const auto blob = MediaFixture::await<Result<std::optional<BlobStore::Blob>>>(
            [&](auto done) { profile.media.media->getImageBlob(key, nullptr, done); });
        QCOMPARE(blob.value()->bytes, QByteArray("first"));
        QVERIFY(profile.media.keys(profile.media.media->media()).isEmpty());
    }

    // A cleanup pass between the blobs arriving and the boards being added must not take them.
    void cleanupDuringImportKeepsTheBlobs() {
        Profile profile;
        const QString key = "image:" + Ids::randomId();
        ZipFixture zip;
        zip.add("projects.json", manifest({boardEntry({fileEntry(key, "a.png")}, key)}));
        zip.add("a.png", MediaFixture::png());
        const QString path = profile.media.dir.filePath("race.zip");
        QVERIFY(zip.write(path));
        std::optional<Result<int>> imported;
        // Called directly and not through importFrom, whose wait would leave no room for starting
        // cleanups meanwhile.
        profile.transfer.importBundle(path, [&](Result<int> result) { imported.emplace(result); });
        // Each turn starts a cleanup and then runs the event loop for about 1 ms, so passes can
        // fall between the import's steps. The callback fills `imported`, which ends the loop.
        while (!imported) {
            profile.media.cleanup->cleanupImages();
            QTest::qWait(1);
        }
        QVERIFY(imported->ok());
        // A last full pass after the boards exist: the key is now used by a stored node and has to
        // outlive this too.
        QVERIFY(profile.media.runCleanup().ok());
        QCOMPARE(profile.media.keys(profile.media.media->pictures()), QStringList{key});
    }
};

QTEST_MAIN(CanvasBundleTest)
#include "tst_canvas_bundle.moc"
