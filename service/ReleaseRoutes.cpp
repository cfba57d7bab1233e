#include "ApiRouter.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

const QString kReleasePath = QStringLiteral("/projects/yunque/releases/");

// The manifest as published, with each relative package address made absolute below this
// service's release path, so a folder can be published without knowing the port.
std::string manifestFrom(const QByteArray &stored, const QString &publicUrl) {
    QJsonDocument document = QJsonDocument::fromJson(stored);
    if (!document.isObject())
        return stored.toStdString(); // handed on as it is: the program must refuse it
    QJsonObject root = document.object();
    QJsonObject platforms = root.value(QLatin1String("platforms")).toObject();
    const QUrl base(publicUrl + kReleasePath);
    for (auto it = platforms.begin(); it != platforms.end(); ++it) {
        QJsonObject entry = it.value().toObject();
        const QString url = entry.value(QLatin1String("url")).toString();
        if (!url.isEmpty() && QUrl(url).isRelative())
            entry.insert(QLatin1String("url"), base.resolved(QUrl(url)).toString());
        it.value() = entry;
    }
    if (root.contains(QLatin1String("platforms")))
        root.insert(QLatin1String("platforms"), platforms);
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

void addReleaseRoutes(ApiRouter &router, ServiceContext &context) {
    if (context.options.releaseDir.isEmpty())
        return;
    const QString folder = context.options.releaseDir;
    router.get(R"(/projects/yunque/releases/latest\.json)", Access::Public,
               [folder, &context](const ApiRequest &) {
                   QFile file(QDir(folder).filePath(QStringLiteral("latest.json")));
                   if (!file.open(QIODevice::ReadOnly))
                       return ApiReply::failure(404, QStringLiteral("没有发布的版本"));
                   return ApiReply::content(manifestFrom(file.readAll(), context.publicUrl),
                                            "application/json");
               });
    // Plain names only: nothing outside the folder can be asked for.
    router.get(R"(/projects/yunque/releases/([A-Za-z0-9_+-][A-Za-z0-9._+-]{0,127}))",
               Access::Public, [folder](const ApiRequest &request) {
                   const QString path = QDir(folder).filePath(request.pathPart(1));
                   if (!QFileInfo(path).isFile())
                       return ApiReply::failure(404, QStringLiteral("安装包不存在"));
                   return ApiReply::file(path, "application/octet-stream");
               });
}
