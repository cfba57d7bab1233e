/*
 * Tests how a request path is turned into an embedded resource, first on small tables made here
 * and then on the program's own table. A request is percent-decoded, loses one trailing slash, and
 * is looked up as an exact file, as a page with .html added, or as a folder's index.html; when
 * nothing matches, the answer is /index.html if the table has one. Decoding and content types also
 * have tests of their own. The program table is checked for the route behind each page and for
 * images that really decode.
 */
#include "PercentDecoding.h"
#include "ResourceTable.h"

#include <QImage>
#include <QTest>

class ResourceTableTest : public QObject {
    Q_OBJECT
private slots:
    void resolvesRequestPaths_data();
    void resolvesRequestPaths();
    void emptyTableAnswersNotFound();
    void tableWithoutIndexFallsThroughToNotFound();
    void decodesPercentEscapes_data();
    void decodesPercentEscapes();
    void choosesContentTypeByExtension_data();
    void choosesContentTypeByExtension();
    void programTableMapsPagesToRoutes_data();
    void programTableMapsPagesToRoutes();
    void programImagesAreEmbedded_data();
    void programImagesAreEmbedded();
};

void ResourceTableTest::resolvesRequestPaths_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("servedFrom");

    QTest::newRow("root") << "/"
                          << "/index.html";
    QTest::newRow("empty request") << ""
                                   << "/index.html";
    QTest::newRow("index without extension") << "/index"
                                             << "/index.html";
    QTest::newRow("exact file") << "/canvas.html"
                                << "/canvas.html";
    QTest::newRow("route without extension") << "/canvas"
                                             << "/canvas.html";
    QTest::newRow("trailing slash") << "/canvas/"
                                    << "/canvas.html";
    QTest::newRow("nested route") << "/canvas/edit"
                                  << "/canvas/edit.html";
    // Decoding comes before the lookup, so an escaped slash separates folders just like a plain
    // one.
    QTest::newRow("encoded slash") << "/canvas%2Fedit"
                                   << "/canvas/edit.html";
    QTest::newRow("encoded slash lower case") << "/canvas%2fedit"
                                              << "/canvas/edit.html";
    // The table holds both /assets.html and /assets/a.png; files below a folder of the same name
    // must not hide the page.
    QTest::newRow("page wins over folder of files") << "/assets"
                                                    << "/assets.html";
    QTest::newRow("folder index") << "/docs"
                                  << "/docs/index.html";
    QTest::newRow("folder index with slash") << "/docs/"
                                             << "/docs/index.html";
    // A missing script is answered with the index page as well, so a caller cannot tell from a
    // successful lookup that the file exists.
    QTest::newRow("missing script bundle") << "/_next/static/x.js"
                                           << "/index.html";
    // The table does contain /404.html, but an unmatched path still gets the index page. The 404
    // page is reached by its own name, as the next row shows.
    QTest::newRow("404 page is never a fallback") << "/no/such/page"
                                                  << "/index.html";
    QTest::newRow("404 page asked for directly") << "/404"
                                                 << "/404.html";
    QTest::newRow("decoded UTF-8 name") << "/%E4%BD%A0"
                                        << "/你.html";
    // The bad escape decodes to a replacement character followed by ZZ. That matches no entry, so
    // the request falls back instead of failing.
    QTest::newRow("invalid escape") << "/%ZZ"
                                    << "/index.html";
    QTest::newRow("lone percent") << "/%"
                                  << "/index.html";
    // Removing one slash leaves /canvas/, which is not a page name, so the index page answers.
    QTest::newRow("only one trailing slash removed") << "/canvas//"
                                                     << "/index.html";
    // The table does not cut off queries: it looks for a file whose name contains "?id=1". Callers
    // that want /canvas have to pass the path alone.
    QTest::newRow("query is part of the name") << "/canvas?id=1"
                                               << "/index.html";
}

void ResourceTableTest::resolvesRequestPaths() {
    QFETCH(QString, request);
    QFETCH(QString, servedFrom);
    QHash<QString, ResourceEntry> entries;
    // The content of each entry is its own path, so reading an entry tells which one was chosen.
    for (const char *path : {"/index.html", "/canvas.html", "/canvas/edit.html", "/assets.html",
                             "/assets/a.png", "/docs/index.html", "/404.html", "/你.html"})
        entries.insert(QString::fromUtf8(path), ResourceEntry::bytes(QByteArray(path)));
    const ResourceTable table(entries);

    const auto resolved = table.resolve(request);
    QVERIFY(resolved);
    QCOMPARE(resolved->path, servedFrom);
    // Compares the content as well as the reported path, so a right path paired with the wrong
    // entry would fail.
    QCOMPARE(resolved->entry.read().value(), servedFrom.toUtf8());
    QCOMPARE(resolved->contentType, QStringLiteral("text/html"));
}

void ResourceTableTest::emptyTableAnswersNotFound() {
    const ResourceTable table;
    QVERIFY(!table.resolve("/"));
    QVERIFY(!table.resolve("/canvas"));
}

// The index fallback depends on the table holding /index.html. Without it a direct match still
// works, while the root and unknown paths give no result.
void ResourceTableTest::tableWithoutIndexFallsThroughToNotFound() {
    const ResourceTable table({{"/canvas.html", ResourceEntry::bytes("c")}});
    QCOMPARE(table.resolve("/canvas")->path, QStringLiteral("/canvas.html"));
    QVERIFY(!table.resolve("/"));
    QVERIFY(!table.resolve("/image"));
}

void ResourceTableTest::decodesPercentEscapes_data() {
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("decoded");

    // U+FFFD, the Unicode replacement character, marks what could not be decoded.
    const QString bad = QStringLiteral("\uFFFD");
    QTest::newRow("plain") << "/canvas"
                           << "/canvas";
    QTest::newRow("CJK") << "%E4%BD%A0%E5%A5%BD"
                         << "你好";
    QTest::newRow("space") << "a%20b"
                           << "a b";
    // Only the percent sign is replaced here; the characters after it are kept as they stand.
    QTest::newRow("invalid hex") << "%ZZ" << bad + "ZZ";
    QTest::newRow("one hex digit then end") << "a%4"
                                            << "a" + bad + "4";
    QTest::newRow("lone percent") << "%" << bad;
    // The result of an escape is not decoded again: %25 becomes a percent sign, and the ZZ behind
    // it stays plain text.
    QTest::newRow("escaped percent") << "%25ZZ"
                                     << "%ZZ";
    // This escape is well formed, so all of it is consumed and its one invalid byte becomes one
    // mark, unlike %ZZ above.
    QTest::newRow("broken UTF-8 byte") << "%FF" << bad;
    // E4 BD begins a three-byte character whose last byte is missing. Each of the two bytes gets
    // its own mark rather than one mark for the pair.
    QTest::newRow("truncated UTF-8 sequence, one mark per byte") << "%E4%BD" << bad + bad;
    QTest::newRow("raw non-ASCII kept") << "你%2F好"
                                        << "你/好";
}

void ResourceTableTest::decodesPercentEscapes() {
    QFETCH(QString, encoded);
    QFETCH(QString, decoded);
    QCOMPARE(percentDecodeLossy(encoded), decoded);
}

void ResourceTableTest::choosesContentTypeByExtension_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");

    QTest::newRow("html") << "/canvas/edit.html"
                          << "text/html";
    QTest::newRow("js") << "/_next/static/chunks/main.js"
                        << "text/javascript";
    QTest::newRow("css") << "/_next/static/app.css"
                         << "text/css";
    QTest::newRow("txt") << "/canvas.txt"
                         << "text/plain";
    QTest::newRow("svg") << "/logo.svg"
                         << "image/svg+xml";
    QTest::newRow("png") << "/logo.png"
                         << "image/png";
    QTest::newRow("jpg") << "/pipi-avatar.jpg"
                         << "image/jpeg";
    // The extension is compared without regard to case.
    QTest::newRow("jpeg upper case") << "/photo.JPEG"
                                     << "image/jpeg";
    QTest::newRow("ico") << "/favicon.ico"
                         << "image/x-icon";
    // Extensions without a known type, JSON among them, are served as plain bytes.
    QTest::newRow("unknown") << "/build-manifest.json"
                             << "application/octet-stream";
    QTest::newRow("dot only in folder") << "/v1.2/readme"
                                        << "application/octet-stream";
    QTest::newRow("no extension") << "/LICENSE"
                                  << "application/octet-stream";
}

void ResourceTableTest::choosesContentTypeByExtension() {
    QFETCH(QString, file);
    QFETCH(QString, type);
    QCOMPARE(ResourceTable::contentTypeFor(file), type);
}

void ResourceTableTest::programTableMapsPagesToRoutes_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("route");

    QTest::newRow("home") << "/"
                          << "/";
    QTest::newRow("canvas list") << "/canvas"
                                 << "/canvas";
    QTest::newRow("canvas editor") << "/canvas/edit"
                                   << "/canvas/edit";
    QTest::newRow("image workbench") << "/image"
                                     << "/image";
    QTest::newRow("video workbench") << "/video"
                                     << "/video";
    QTest::newRow("prompt library") << "/prompts"
                                    << "/prompts";
    // The trailing slash belongs to the request, not to the route: the target is the same as for
    // /assets.
    QTest::newRow("asset library") << "/assets/"
                                   << "/assets";
    // Asking for the page by its file name leads to the route without the extension.
    QTest::newRow("support") << "/support.html"
                             << "/support";
    // An unknown path lands on the home route through the index fallback, so the lookup still
    // succeeds.
    QTest::newRow("unknown path") << "/settings"
                                  << "/";
}

void ResourceTableTest::programTableMapsPagesToRoutes() {
    QFETCH(QString, request);
    QFETCH(QString, route);
    const auto resolved = ResourceTable::program().resolve(request);
    QVERIFY(resolved);
    // Pages in the program table carry a route in target; the images tested below carry bytes to
    // read.
    QCOMPARE(resolved->entry.kind, ResourceEntry::Kind::RoutePage);
    QCOMPARE(resolved->entry.target, route);
}

void ResourceTableTest::programImagesAreEmbedded_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("size");

    QTest::newRow("logo png") << "/logo.png"
                              << "image/png" << QSize(256, 256);
    // An invalid size marks the image that is checked as text rather than decoded, since a vector
    // image has no fixed pixel size to compare.
    QTest::newRow("logo svg") << "/logo.svg"
                              << "image/svg+xml" << QSize();
    QTest::newRow("favicon") << "/favicon.ico"
                             << "image/x-icon" << QSize(16, 16);
}

void ResourceTableTest::programImagesAreEmbedded() {
    QFETCH(QString, request);
    QFETCH(QString, type);
    QFETCH(QSize, size);
    const auto resolved = ResourceTable::program().resolve(request);
    QVERIFY(resolved);
    // Without this check a missing image would go unnoticed at this point, because the lookup
    // would answer with the index page.
    QCOMPARE(resolved->path, request);
    QCOMPARE(resolved->contentType, type);
    const Result<QByteArray> bytes = resolved->entry.read();
    QVERIFY2(bytes.ok(), qPrintable(bytes.error()));
    if (size.isValid()) {
        const QImage image = QImage::fromData(bytes.value());
        // Data that cannot be decoded gives a null image of size 0x0, so this comparison also
        // catches a broken file.
        QCOMPARE(image.size(), size);
    } else {
        QVERIFY(bytes.value().contains("<svg"));
    }
}

QTEST_GUILESS_MAIN(ResourceTableTest)
#include "tst_resource_table.moc"
