/*
 * Sends picture generation and edit requests to the gateway and turns the answers into picture
 * lists or errors. requestGeneration and requestEdit build their parameters first and then meet in
 * send, which reads the pictures from the answer or, when it names a task, passes on to pollTask
 * until that task ends. Outcomes arrive through the `done` callback, and the caller's cancel token
 * is checked before an answer is used. Looking up results by client id and uploading a work are
 * exchanges of their own. Pending callbacks use this object, so it must outlive them.
 */
#include "ImageProtocol.h"

#include "AiConfig.h"
#include "DataUrl.h"
#include "GatewayErrors.h"
#include "GenerationRun.h"
#include "GenerationTexts.h"
#include "Ids.h"
#include "ImageParameters.h"
#include "JsonRead.h"
#include "ModelSelection.h"
#include "ServiceClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

namespace {

const QString kNoPicturesText = GenerationTexts::noPictureReturned();
const QString kTimeoutText = GenerationTexts::generationTimedOut();
const QString kTaskFailedText = GenerationTexts::generationFailed();
const QString kTaskMissingText = GenerationTexts::taskGone();

using Images = Result<QList<GeneratedImage>>;

bool isSuccess(const TransportAnswer &answer) {
    // Answered alone is not enough: an HTTP error such as 500 is an answered request too.
    return answer.outcome == TransportAnswer::Outcome::Answered && answer.httpStatus >= 200 &&
           answer.httpStatus <= 299;
}

std::optional<QJsonObject> objectOf(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // An empty body is a parse error, and a valid JSON array is refused as well, since callers
    // look up keys.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The failure of an answer that is not a usable 2xx one.
ResultError failureOf(const TransportAnswer &answer) {
    switch (answer.outcome) {
    // Keeps a cancel distinct from an error, so callers can tell the two apart.
    case TransportAnswer::Outcome::Cancelled:
        return Images::cancelled().errorInfo();
    case TransportAnswer::Outcome::NetworkFailure:
        return Images::failure(
                   answer.errorText.isEmpty()
                       ? GatewayErrors::kFallbackText
                       : GatewayErrors::sanitize(GenerationTexts::networkRequestFailedPrefix() +
                                                 answer.errorText))
            .errorInfo();
    case TransportAnswer::Outcome::Answered:
        break;
    }
    // Only answers with a status outside 200 to 299 get here, because callers test isSuccess
    // first.
    return Images::failure(GatewayErrors::httpErrorMessage(answer.httpStatus, answer.body))
        .errorInfo();
}

QString errorMessageOf(const QJsonValue &error) {
    // The error may be an object with a message or a bare value: {"message": "x"} and "x" both
    // give x.
    if (error.isObject())
        return error.toObject().value(QLatin1String("message")).toString();
    return JsonRead::text(error);
}

ServiceCall jsonPost(const QString &path, const QJsonObject &body) {
    return ServiceCall::withJson("POST", path, body);
}

} // namespace

using GenerationRun::later;

ImageProtocol::ImageProtocol(ServiceClient &client, MediaStore *media, Clock &clock)
    : m_client(client)
    , m_references(client, media)
    , m_clock(clock) {}

QString ImageProtocol::requestModel(const AiConfig &config) {
    // A blank model, spaces included, falls back to the picture model; the reference is then
    // resolved to the name that is sent.
    const QString reference = config.model.trimmed().isEmpty() ? config.imageModel : config.model;
    return ModelSelection::resolveModelRequestConfig(config, reference).model;
}

Result<QJsonObject> ImageProtocol::generationBody(const AiConfig &config, const QString &prompt,
                                                  const QString &clientId) {
    // Done first, so an invalid size ends the call before a request exists.
    const Result<QSize> size = ImageParameters::generationSize(config);
    if (!size.ok())
        return Result<QJsonObject>::failureOf(size);
    // The same "1K" default as in ImageParameters::generationSize. Change both together, or the
    // named resolution and the pixel size will disagree.
    const QString resolution =
        config.imageResolution.isEmpty() ? QStringLiteral("1K") : config.imageResolution;
    QJsonObject body{
        {QStringLiteral("model"), requestModel(config)},
        {QStringLiteral("prompt"), ImageParameters::withSystemPrompt(config.systemPrompt, prompt)},
        {QStringLiteral("n"), ImageParameters::normalizeCount(config.count)},
        {QStringLiteral("size"), ImageParameters::sizeText(size.value())},
        {QStringLiteral("image_size"), resolution},
        {QStringLiteral("resolution"), resolution},
        {QStringLiteral("aspect_ratio"), ImageParameters::aspectRatio(config.size)},
        {QStringLiteral("output_format"),
         config.imageOutputFormat.isEmpty() ? QStringLiteral("png") : config.imageOutputFormat}};
    // Left out for "auto" and unknown values rather than sent empty.
    if (const auto quality = ImageParameters::qualityKey(config.quality))
        body.insert(QStringLiteral("quality"), *quality);
    // The key under which queryImageResultsByClientId asks for the results of a request.
    if (!clientId.isEmpty())
        body.insert(QStringLiteral("clientId"), clientId);
    return Result<QJsonObject>::success(body);
}

Result<QList<FormPart>> ImageProtocol::editFields(const AiConfig &config, const QString &prompt,
                                                  qsizetype referenceCount,
                                                  const QString &clientId) {
    const auto quality = ImageParameters::qualityKey(config.quality);
    // Uses deriveSize directly, without the resolution table that generationBody falls back on:
    // for "auto" or an empty size the optional stays empty and no size field is sent.
    const Result<std::optional<QSize>> size = ImageParameters::deriveSize(quality, config.size);
    if (!size.ok())
        return Result<QList<FormPart>>::failureOf(size);
    QList<FormPart> fields;
    const auto add = [&fields](const char *name, const QString &value) {
        // The two empty members are the file name and the MIME type, which the picture parts in
        // requestEdit fill in.
        fields.append({name, value.toUtf8(), {}, {}});
    };
    if (!clientId.isEmpty())
        add("clientId", clientId);
    add("model", requestModel(config));
    // The final text is the system prompt, the picture numbering, then the user's prompt. The
    // count is that of the references; a mask gets no number.
    add("prompt", ImageParameters::withSystemPrompt(
                      config.systemPrompt,
                      ImageParameters::buildImageReferencePromptText(prompt, referenceCount)));
    add("n", QString::number(ImageParameters::normalizeCount(config.count)));
    add("response_format", QStringLiteral("b64_json"));
    // Fixed for edits, whereas generationBody follows config.imageOutputFormat.
    add("output_format", QStringLiteral("png"));
    if (quality)
        add("quality", *quality);
    if (size.value())
        add("size", ImageParameters::sizeText(*size.value()));
    return Result<QList<FormPart>>::success(fields);
}

Result<QList<GeneratedImage>> ImageProtocol::readPictureList(const QJsonObject &answer) {
    const QJsonValue code = answer.value(QLatin1String("code"));
    const QString errorMessage =
        answer.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
    // A 2xx answer can still report an error in its body. A nonzero numeric code counts as
    // failure, with "msg" preferred over error.message; code 0 or no code goes on to the next
    // check.
    if (code.isDouble() && code.toDouble() != 0) {
        QString message = answer.value(QLatin1String("msg")).toString();
        if (message.isEmpty())
            message = errorMessage;
        return Images::failure(message.isEmpty() ? GatewayErrors::kFallbackText
                                                 : GatewayErrors::sanitize(message));
    }
    if (!errorMessage.isEmpty())
        return Images::failure(GatewayErrors::sanitize(errorMessage));
    QList<GeneratedImage> images;
    for (const QJsonValue entry : answer.value(QLatin1String("data")).toArray()) {
        const QJsonObject item = entry.toObject();
        const QString base64 = item.value(QLatin1String("b64_json")).toString();
        const QString url = item.value(QLatin1String("url")).toString();
        // Embedded data wins when an entry has both forms. Entries with neither are skipped, so
        // the list can be shorter than the requested count.
        if (!base64.isEmpty())
            images.append({Ids::randomId(), QStringLiteral("data:image/png;base64,") + base64});
        else if (!url.isEmpty())
            images.append({Ids::randomId(), url});
    }
    // Also the end for an answer without a "data" array, which reads as an empty one.
    if (images.isEmpty())
        return Images::failure(kNoPicturesText);
    return Images::success(images);
}

void ImageProtocol::requestGeneration(const AiConfig &config, const QString &prompt,
                                      const GenerationOptions &options, QObject *context,
                                      ImagesCallback done) {
    const Result<QJsonObject> body = generationBody(config, prompt, options.clientId);
    // The failure is handed to later() instead of calling `done` from within this call.
    if (!body.ok())
        return later(context, [done, error = body.error()] { done(Images::failure(error)); });
    send(jsonPost(QStringLiteral("/gw/v1/images/generations"), body.value()), options, context,
         std::move(done));
}

void ImageProtocol::requestEdit(const AiConfig &config, const QString &prompt,
                                const QList<ReferenceImage> &references,
                                const std::optional<ReferenceImage> &mask,
                                const GenerationOptions &options, QObject *context,
                                const ImagesCallback &done) {
    const Result<QList<FormPart>> fields =
        editFields(config, prompt, references.size(), options.clientId);
    if (!fields.ok())
        return later(context, [done, error = fields.error()] { done(Images::failure(error)); });
    // The mask joins the references at the end of the list, so one conversion handles them
    // together and the last position identifies it.
    QList<ReferenceImage> pictures = references;
    if (mask)
        pictures.append(*mask);
    // The conversion answers through a callback, so what that callback needs is captured by value;
    // the reference parameters may be gone by then.
    m_references.toDataUrls(
        pictures, options.cancel, context,
        [this, fields = fields.value(), pictures, hasMask = mask.has_value(), options, context,
         done](Result<QStringList> dataUrls) {
            if (!dataUrls.ok())
                return done(Images::failureOf(dataUrls));
            ServiceCall call;
            call.method = "POST";
            call.path = QStringLiteral("/gw/v1/images/edits");
            call.form = fields;
            for (qsizetype i = 0; i < pictures.size(); ++i) {
                // With two references and a mask, index 2 is the mask; without a mask the same
                // test is false for the last reference.
                const bool isMask = hasMask && i == pictures.size() - 1;
                const QString name = pictures.at(i).name.isEmpty() && isMask
                                         ? QStringLiteral("mask.png")
                                         : pictures.at(i).name;
                // Relies on the data URLs having the same order and number as the pictures.
                const DataUrl::File file =
                    DataUrl::toFile(dataUrls.value().at(i), pictures.at(i).type, name);
                // The image parts follow the order of the references, which is what the labels
                // image_1, image_2 in the prompt refer to.
                call.form.append({isMask ? "mask" : "image", file.bytes, file.name, file.mimeType});
            }
            send(call, options, context, done);
        });
}

void ImageProtocol::send(const ServiceCall &call, const GenerationOptions &options,
                         QObject *context, ImagesCallback done) {
    // Copied because the answer handler runs after `options` may have gone.
    const CancelToken cancel = options.cancel;
    m_client.exchange(
        call, context,
        [this, cancel, context, done = std::move(done)](const TransportAnswer &answer) {
            // Tested before the answer itself: pictures that arrive after a cancel are dropped.
            if (cancel.isCancelled())
                return done(Images::cancelled());
            if (!isSuccess(answer))
                return done(Images::failure(failureOf(answer)));
            const std::optional<QJsonObject> body = objectOf(answer.body);
            // A 2xx answer that is not a JSON object is reported like one without pictures.
            if (!body)
                return done(Images::failure(kNoPicturesText));
            const QString taskId = JsonRead::text(body->value(QLatin1String("taskId")));
            // The clock starts when the task id arrives, so the time the first request took does
            // not count towards the polling limit.
            if (!taskId.isEmpty())
                return pollTask(taskId, m_clock.nowMs(), cancel, context, done);
            done(readPictureList(*body));
        },
        {cancel, {}, {}, {}});
}

void ImageProtocol::pollTask(const QString &taskId, qint64 startedAt, const CancelToken &cancel,
                             QObject *context, const ImagesCallback &done) {
    if (cancel.isCancelled())
        return later(context, [done] { done(Images::cancelled()); });
    // Checked before each wait and not during it, so the last query can finish later than the
    // limit by one interval plus its own duration.
    if (m_clock.nowMs() - startedAt > kPollLimitMs)
        return later(context, [done] { done(Images::failure(kTimeoutText)); });
    // Passes the original start time on, so the limit spans the whole task and not a single round.
    const auto again = [this, taskId, startedAt, cancel, context, done] {
        pollTask(taskId, startedAt, cancel, context, done);
    };
    // Waiting comes before asking, so the first query is one interval after the task began. How
    // the wait ended is ignored; a cancel is noticed from the token when the answer is handled.
    GenerationRun::wait(
        m_clock, kPollIntervalMs, cancel, false, context,
        [this, taskId, cancel, context, done, again](GenerationRun::WaitEnd) {
            // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
            const QString path = QStringLiteral("/gw/v1/images/task/") +
                                 QString::fromLatin1(QUrl::toPercentEncoding(taskId));
            m_client.exchange(
                ServiceCall::get(path), context,
                [cancel, done, again](const TransportAnswer &answer) {
                    if (cancel.isCancelled())
                        return done(Images::cancelled());
                    const std::optional<QJsonObject> task =
                        isSuccess(answer) ? objectOf(answer.body) : std::nullopt;
                    // A network failure, an HTTP error or an unreadable body does not end the
                    // task; the query is repeated until the time limit.
                    if (!task)
                        return again();
                    const QString status = task->value(QLatin1String("status")).toString();
                    const QString url = task->value(QLatin1String("url")).toString();
                    // "completed" without a url is not a result yet and leads to another round.
                    if (status == QLatin1String("completed") && !url.isEmpty())
                        return done(Images::success({{Ids::randomId(), url}}));
                    if (status == QLatin1String("failed")) {
                        const QString error = errorMessageOf(task->value(QLatin1String("error")));
                        return done(Images::failure(
                            error.isEmpty() ? kTaskFailedText : GatewayErrors::sanitize(error)));
                    }
                    // Unlike a failed query, this is a definite answer, so polling stops.
                    if (status == QLatin1String("not_found"))
                        return done(Images::failure(kTaskMissingText));
                    // Any other status counts as still working.
                    again();
                },
                {cancel, {}, {}, {}});
        });
}

void ImageProtocol::queryImageResultsByClientId(const QString &clientId, QObject *context,
                                                std::function<void(ImageResultLookup)> done) {
    const QString path = ServiceCall::pathWithQuery(QStringLiteral("/gw/v1/images/result"),
                                                    {{QStringLiteral("clientId"), clientId}});
    m_client.exchange(
        ServiceCall::get(path), context, [done = std::move(done)](const TransportAnswer &answer) {
            // The same "error" status stands for a failed exchange and for a body without a status
            // text, so callers cannot tell these apart.
            const ImageResultLookup unreachable{QStringLiteral("error"), {}};
            const std::optional<QJsonObject> body =
                isSuccess(answer) ? objectOf(answer.body) : std::nullopt;
            if (!body)
                return done(unreachable);
            ImageResultLookup lookup;
            lookup.status = body->value(QLatin1String("status")).toString(QStringLiteral("error"));
            // Entries that are not strings are skipped, and a missing list leaves the urls empty.
            for (const QJsonValue url : body->value(QLatin1String("urls")).toArray())
                if (url.isString())
                    lookup.urls.append(url.toString());
            done(lookup);
        });
}

void ImageProtocol::uploadWorkToCloud(const QString &dataUrl, QObject *context,
                                      std::function<void(std::optional<QString>)> done) {
    // Serves as the time limit of the upload. Its copies share one state: the timer cancels its
    // copy, and both the exchange and the answer handler see that.
    const CancelToken limit;
    // The wait gets a fresh token of its own, so cancelling `limit` does not end it.
    GenerationRun::wait(m_clock, kUploadLimitMs, CancelToken(), false, context,
                        [limit](GenerationRun::WaitEnd) { limit.cancel(); });
    m_client.exchange(
        jsonPost(QStringLiteral("/gw/v1/works/upload"), {{QStringLiteral("dataUrl"), dataUrl}}),
        context,
        [limit, done = std::move(done)](const TransportAnswer &answer) {
            // Must be read before the cancel on the next line, otherwise each answer would look
            // late.
            const bool inTime = !limit.isCancelled();
            limit.cancel();
            const std::optional<QJsonObject> body =
                inTime && isSuccess(answer) ? objectOf(answer.body) : std::nullopt;
            const QJsonValue url = body ? body->value(QLatin1String("url")) : QJsonValue();
            // Lateness, a failed request and an answer without a url text give the same empty
            // result; no reason is passed on.
            done(url.isString() ? std::optional<QString>(url.toString()) : std::nullopt);
        },
        {limit, {}, {}, {}});
}
