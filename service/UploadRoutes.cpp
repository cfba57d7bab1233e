/*
 * Takes a signed-in user's file from a multipart form and serves stored files back by name. The
 * first route leaves the checks on the bytes to the upload store and answers with an address that
 * the second one resolves. Both hold the context by reference, so it must outlive the router.
 */
#include "ApiRouter.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <httplib.h>

void addUploadRoutes(ApiRouter &router, ServiceContext &context) {
    router.post("/api/upload/file", Access::User, [&context](const ApiRequest &request) {
        if (!request.http().is_multipart_form_data() || !request.http().has_file("file"))
            return ApiReply::failure(400, QStringLiteral("请以表单字段 file 上传文件"));
        const httplib::MultipartFormData file = request.http().get_file_value("file");
        // The view points into `file`, which therefore has to live until store() returns. Name and
        // type are only the client's claims.
        const Result<StoredUpload> stored = context.uploads.store(
            request.userId(), QString::fromStdString(file.filename),
            QString::fromStdString(file.content_type), QByteArrayView(file.content));
        if (!stored.ok())
            return ApiReply::failure(400, stored.error());
        const StoredUpload &upload = stored.value();
        return ApiReply::data(QJsonObject{{"url", context.publicUrl + upload.path()},
                                          {"path", upload.path()},
                                          {"size", upload.size},
                                          {"mimetype", upload.mimeType}});
    });

    // Public, so whoever has the address can fetch the file without signing in.
    router.get(R"(/uploads/([^/]+))", Access::Public, [&context](const ApiRequest &request) {
        const std::optional<StoredUpload> upload = context.uploads.find(request.pathPart(1));
        if (!upload)
            return ApiReply::failure(404, QStringLiteral("文件不存在"));
        return ApiReply::file(context.uploads.filePath(*upload), upload->mimeType.toStdString());
    });
}
