/*
 * Serves picture generation and editing, the lookup of their results, and the upload of finished
 * works. An order is read from JSON or a form into one PictureOrder, checked, and only then passed
 * to the gateway for admission and charging. Small orders are painted within the request and
 * answered with the pictures themselves; large ones become a task that a worker paints and the
 * client asks about. Both ways go through paint, which stores each picture as an upload, and both
 * settle the ticket through finish. The lookup routes read the shared task records and show a task
 * only to the account that owns it.
 */
#include "ApiRouter.h"
#include "ModelCatalog.h"
#include "PicturePainter.h"
#include "RequestFields.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <httplib.h>

namespace {

// These limits hold for sizes the client names and for those derived from a reference picture. The
// pixel limit equals 3840 x 2160, so 3840 x 3840 passes the edge limit but not this one.
constexpr int kLongestEdge = 3840;
// Also the step of the grid that editSize rounds to.
constexpr int kShortestEdge = 16;
constexpr qint64 kMostPixels = 8294400;
constexpr int kMostPictures = 15;
constexpr int kMostReferences = 16;
constexpr qsizetype kLongestPrompt = 32000;
// Bounds both the model name and the client id.
constexpr qsizetype kLongestName = 128;
const QString kImageList = QStringLiteral("text-to-image");
// How a task that the failure switch fails says so: like an upstream provider would.
const QString kTaskFailure =
    QStringLiteral("upstream provider rejected the request: content_policy_violation");

// Picture requests are small JSON; the pictures of edits come as form files.
constexpr qint64 kLargestOrderBytes = 256 * 1024;

ApiReply invalid(const QString &message) {
    return GenerationGateway::providerError(400, message, QStringLiteral("invalid_request_error"));
}

ApiReply invalidField(const char *name) {
    return invalid(QStringLiteral("参数错误：%1").arg(QLatin1String(name)));
}

// The pixel size of "<w>x<h>", when it is one the gateway paints.
std::optional<QSize> explicitSize(const QString &text) {
    // At most five digits per edge keep toInt within range; static, so the pattern is built once.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
    // "1024x1024" passes. "3840x3840" has allowed edges but 14745600 pixels, so it is refused.
    if (size.width() < kShortestEdge || size.height() < kShortestEdge ||
        size.width() > kLongestEdge || size.height() > kLongestEdge ||
        qint64(size.width()) * size.height() > kMostPixels)
        return std::nullopt;
    return size;
}

// The size of a resolution tier and ratio, as the clients' table has them.
QSize tableSize(const QString &resolution, const QString &ratio) {
    // The inner comparison is a bool used as a number: "4K" gives 2, "2K" gives 1, and anything
    // else, empty included, gives 0. The match is case-sensitive.
    const int tier = resolution == QLatin1String("4K") ? 2 : resolution == QLatin1String("2K");
    // Indexed by tier. At the top tier 2880 x 2880 and 3840 x 2160 both come to exactly 8294400
    // pixels, so every entry keeps within the limits.
    static const QSize square[] = {{1024, 1024}, {2048, 2048}, {2880, 2880}};
    static const QSize wide[] = {{1280, 720}, {2048, 1152}, {3840, 2160}};
    if (ratio == QLatin1String("16:9"))
        return wide[tier];
    if (ratio == QLatin1String("9:16"))
        return wide[tier].transposed();
    // An unknown or missing ratio falls back to the square.
    return square[tier];
}

// The reference's own size, brought within the limits and onto the 16-pixel grid.
QSize editSize(QSize reference) {
    QSizeF size = reference;
    const double pixels = size.width() * size.height();
    // Scales both edges by the square root of the excess, which keeps the ratio. A 6000 x 4000
    // reference shrinks by about 0.588 to roughly 3527 x 2352, and the grid below makes that 3520
    // x 2336.
    if (pixels > kMostPixels)
        size *= std::sqrt(kMostPixels / pixels);
    // A long, narrow picture can pass the pixel limit and still be too long: 8000 x 500 becomes
    // 3840 x 240.
    if (std::max(size.width(), size.height()) > kLongestEdge)
        size.scale(kLongestEdge, kLongestEdge, Qt::KeepAspectRatio);
    // Rounds down, so that snapping to the grid cannot push a size back over a limit. An edge
    // under 16 would round to 0 and is raised to 16.
    const auto grid = [](double edge) {
        return std::clamp(int(edge / kShortestEdge) * kShortestEdge, kShortestEdge, kLongestEdge);
    };
    return {grid(size.width()), grid(size.height())};
}

// What one picture request asks for, read from a JSON body or a form.
struct PictureOrder {
    // Filled by generationOrder or editOrder, and ready for painting only after checkCommon and
    // readSize have both accepted it.
    QString model;
    QString prompt;
    QString clientId;
    int count = 1;
    QSize size;
    // Set for edits only: the first picture of the form. Its size decides the result's when none
    // is named.
    QImage reference;
    // Stays a null image when the form has no mask.
    QImage mask;
    // The references after the first, in the order they were read.
    QList<QImage> extras;
    bool isEdit = false;
};

// Gives the refusal, or nullopt when the order is fine. An empty `count` means the field was there
// but could not be read as a number, which is refused, not taken as 1.
std::optional<ApiReply> checkCommon(PictureOrder &order, const std::optional<qint64> &count) {
    if (order.model.trimmed().isEmpty() || order.model.size() > kLongestName)
        return invalidField("model");
    if (order.prompt.size() > kLongestPrompt)
        return invalid(QStringLiteral("提示词过长"));
    // An edit may come without a prompt, since it has a picture to work from.
    if (!order.isEdit && order.prompt.trimmed().isEmpty())
        return invalid(QStringLiteral("提示词不能为空"));
    if (order.clientId.size() > kLongestName)
        return invalidField("clientId");
    if (!count || *count < 1 || *count > kMostPictures)
        return invalidField("n");
    // Narrowed only after the range check, so the value is known to be 1 to 15.
    order.count = int(*count);
    return std::nullopt;
}

// Sets the order's size from its "size" field; `automatic` is what "auto" or none means.
std::optional<ApiReply> readSize(PictureOrder &order, const QString &field, QSize automatic) {
    const QString size = field.trimmed();
    // "auto" counts in any letter case, and a field of spaces counts as none. Other text must be a
    // valid size; it does not fall back to `automatic`.
    if (size.isEmpty() || size.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        order.size = automatic;
        return std::nullopt;
    }
    const std::optional<QSize> pixels = explicitSize(size);
    if (!pixels)
        return invalid(QStringLiteral("图像尺寸不支持：宽高需在 16 到 3840 之间，总像素不超过 "
                                      "8294400"));
    order.size = *pixels;
    return std::nullopt;
}

std::variant<PictureOrder, ApiReply> generationOrder(const ApiRequest &request) {
    // Only a starting value: jsonBody overwrites it whenever it returns nothing.
    ApiReply failure = invalid({});
    const std::optional<QJsonObject> body = GenerationGateway::jsonBody(
        request, kLargestOrderBytes, GenerationGateway::Style::Provider, &failure);
    if (!body)
        return failure;
    PictureOrder order;
    order.model = RequestFields::text(*body, "model").value_or(QString());
    order.prompt = RequestFields::text(*body, "prompt").value_or(QString());
    order.clientId = RequestFields::text(*body, "clientId").value_or(QString());
    // A missing "n" means 1, while a present but unreadable one gives nullopt for checkCommon to
    // refuse.
    const std::optional<qint64> count =
        body->contains(QLatin1String("n")) ? RequestFields::integer(*body, "n") : 1;
    if (std::optional<ApiReply> refusal = checkCommon(order, count))
        return *refusal;
    // The tier and ratio matter only when "size" is missing or "auto"; an explicit size overrides
    // them.
    const QSize automatic =
        tableSize(RequestFields::text(*body, "image_size").value_or(QString()),
                  RequestFields::text(*body, "aspect_ratio").value_or(QString()));
    if (std::optional<ApiReply> refusal =
            readSize(order, RequestFields::text(*body, "size").value_or(QString()), automatic))
        return *refusal;
    return order;
}

QString formText(const httplib::Request &http, const char *name) {
    return http.has_file(name) ? QString::fromStdString(http.get_file_value(name).content)
                               : QString();
}

std::variant<PictureOrder, ApiReply> editOrder(const ApiRequest &request) {
    const httplib::Request &http = request.http();
    if (!http.is_multipart_form_data())
        return invalid(QStringLiteral("请以 multipart/form-data 表单提交图片"));
    PictureOrder order;
    order.isEdit = true;
    order.model = formText(http, "model");
    order.prompt = formText(http, "prompt");
    order.clientId = formText(http, "clientId");
    std::optional<qint64> count = 1;
    // The form value is wrapped in a JSON object so that it goes through the same reader as the
    // "n" of a JSON order.
    if (http.has_file("n"))
        count = RequestFields::integer(QJsonObject{{"n", formText(http, "n")}}, "n");
    // Done before the pictures are decoded, so an order with a bad field is refused without that
    // work.
    if (std::optional<ApiReply> refusal = checkCommon(order, count))
        return *refusal;

    QList<QImage> references;
    // Clients may use either field name or both. Parts named "image" come before those named
    // "image[]", wherever they stood in the form, and the limit of 16 covers both together.
    for (const char *name : {"image", "image[]"}) {
        const auto [first, last] = http.files.equal_range(name);
        for (auto part = first; part != last; ++part) {
            // Checked before decoding, so a seventeenth picture is refused undecoded.
            if (references.size() == kMostReferences)
                return invalid(QStringLiteral("参考图最多 %1 张").arg(kMostReferences));
            Result<QImage> picture =
                PicturePainter::decode(QByteArray::fromStdString(part->second.content));
            // The number in the message counts from 1 across both field names.
            if (!picture.ok())
                return invalid(QStringLiteral("参考图 %1：%2")
                                   .arg(references.size() + 1)
                                   .arg(picture.error()));
            references.append(picture.takeValue());
        }
    }
    if (references.isEmpty())
        return invalid(QStringLiteral("请至少上传一张参考图（字段 image）"));
    // takeFirst also removes the picture from the list, so the extras hold only the others, at
    // most 15.
    order.reference = references.takeFirst();
    order.extras = references;
    if (http.has_file("mask")) {
        Result<QImage> mask =
            PicturePainter::decode(QByteArray::fromStdString(http.get_file_value("mask").content));
        if (!mask.ok())
            return invalid(QStringLiteral("蒙版：") + mask.error());
        order.mask = mask.takeValue();
    }
    // Comes last because the automatic size needs the decoded first reference.
    if (std::optional<ApiReply> refusal =
            readSize(order, formText(http, "size"), editSize(order.reference.size())))
        return *refusal;
    return order;
}

// Paints the pictures of an order and keeps them as uploads of the account, so that they
// can be fetched by address and looked up by client id later.
Result<QList<std::pair<QByteArray, QString>>> paint(ServiceContext &context, qint64 userId,
                                                    const PictureOrder &order) {
    QList<std::pair<QByteArray, QString>> pictures;
    // The variant number is the only input that differs between the pictures of one order.
    for (int variant = 0; variant < order.count; ++variant) {
        const QImage image = order.isEdit
                                 ? PicturePainter::edit(order.reference, order.mask, order.extras,
                                                        order.prompt, order.size, variant)
                                 : PicturePainter::generate(order.prompt, order.size, variant);
        QByteArray png = PicturePainter::png(image);
        const Result<StoredUpload> stored =
            context.uploads.keep(userId, QStringLiteral("generated.png"), QByteArrayView(png));
        // The first picture that cannot be stored fails the whole order, so a success always holds
        // order.count pictures.
        if (!stored.ok())
            return Result<QList<std::pair<QByteArray, QString>>>::failure(stored.error());
        // The bytes are moved only here, after the upload above has read them through its view.
        pictures.append({std::move(png), context.publicUrl + stored.value().path()});
    }
    return Result<QList<std::pair<QByteArray, QString>>>::success(pictures);
}

QStringList addresses(const QList<std::pair<QByteArray, QString>> &pictures) {
    QStringList urls;
    for (const auto &picture : pictures)
        urls.append(picture.second);
    return urls;
}

// Answers at once with the task's id, while the painting is left to the picture queue. The ticket
// passes to the job, which settles it when it ends.
ApiReply startTask(ServiceContext &context, const GatewayTicket &ticket,
                   const PictureOrder &order) {
    GenerationGateway &gateway = context.gateway;
    const qint64 now = context.clock();
    const bool neverEnds = ticket.failure == FailureSwitch::Mode::TaskNeverEnds;
    // The record must exist before the job is posted, since the job reports under this id.
    const QString id = gateway.tasks().create(ticket.userId, order.clientId, now,
                                              now + context.options.imageTaskMs, neverEnds);
    // A task meant never to end gets no job, so nothing changes its record from running.
    if (!neverEnds) {
        // The ticket, id and order are copied because the job can outlive this call. The context
        // is held by reference and so must outlive the queue's jobs.
        gateway.pictureWork().post([&context, ticket, id, order](const std::stop_token &stop) {
            if (stop.stop_requested())
                return;
            // Fails without painting, and finish(false) gives the points back as for a real
            // failure.
            if (ticket.failure == FailureSwitch::Mode::TaskFails) {
                context.gateway.tasks().fail(id, kTaskFailure);
                context.gateway.finish(ticket, false);
                return;
            }
            const auto painted = paint(context, ticket.userId, order);
            if (painted.ok())
                context.gateway.tasks().complete(id, addresses(painted.value()));
            else
                context.gateway.tasks().fail(id, painted.error());
            context.gateway.finish(ticket, painted.ok());
        });
    }
    return GenerationGateway::providerJson({{"taskId", id}, {"status", "running"}});
}

// The order has been read before admission, so a malformed one is refused without taking points or
// counting against the rate.
ApiReply answerOrder(ServiceContext &context, const ApiRequest &request,
                     std::variant<PictureOrder, ApiReply> read) {
    if (ApiReply *refusal = std::get_if<ApiReply>(&read))
        return *refusal;
    PictureOrder order = std::get<PictureOrder>(std::move(read));
    const QString what = order.isEdit ? QStringLiteral("图片编辑") : QStringLiteral("图片生成");
    // The price is per picture and is multiplied by the count below: three pictures at 10 points
    // each would cost 30.
    const qint64 price = ModelCatalog::price(kImageList, order.model);
    auto admitted = context.gateway.admit(
        request, GenerationGateway::Style::Provider,
        {QStringLiteral("image"), order.model, price * order.count,
         QStringLiteral("%1 · %2 × %3").arg(what, order.model).arg(order.count)});
    if (ApiReply *refusal = std::get_if<ApiReply>(&admitted))
        return *refusal;
    const GatewayTicket ticket = std::get<GatewayTicket>(admitted);

    // All pictures count together: four of 1024 x 1024 make 4194304 pixels to hold against the
    // option.
    const qint64 pixels = qint64(order.size.width()) * order.size.height() * order.count;
    // Any failure mode left on the ticket concerns tasks, so it forces the task path even for a
    // small order.
    if (ticket.failure != FailureSwitch::Mode::Off || pixels > context.options.imageTaskPixels)
        return startTask(context, ticket, order);

    const auto painted = paint(context, ticket.userId, order);
    // Settles the ticket whichever way painting went, before the error return below, so a failed
    // order gets its points back.
    context.gateway.finish(ticket, painted.ok());
    if (!painted.ok())
        return GenerationGateway::providerError(500, painted.error(),
                                                QStringLiteral("server_error"));
    const qint64 now = context.clock();
    // Leaves a finished task behind so that the result route can find these pictures by client id.
    // Its ready time is now, so it holds nothing back. Without a client id no record is made, as
    // this answer carries no task id to ask with.
    if (!order.clientId.isEmpty()) {
        const QString id =
            context.gateway.tasks().create(ticket.userId, order.clientId, now, now, false);
        context.gateway.tasks().complete(id, addresses(painted.value()));
    }
    QJsonArray data;
    // The direct answer carries the PNG bytes as base64; the addresses go only into the task
    // record.
    for (const auto &[png, url] : painted.value())
        data.append(QJsonObject{{"b64_json", QString::fromLatin1(png.toBase64())}});
    return GenerationGateway::providerJson({{"created", now / 1000}, {"data", data}});
}

QString stateName(GatewayTasks::State state) {
    switch (state) {
    case GatewayTasks::State::Completed:
        return QStringLiteral("completed");
    case GatewayTasks::State::Failed:
        return QStringLiteral("failed");
    case GatewayTasks::State::Running:
        break;
    }
    // Reached by Running, and by any value outside the enum.
    return QStringLiteral("running");
}

ApiReply unauthorised() {
    return GenerationGateway::providerError(401, QStringLiteral("登录已失效，请重新登录"),
                                            QStringLiteral("unauthorized"));
}

} // namespace

// The picture gateway: provider-style answers (no envelope), pictures painted here.
void addImageGatewayRoutes(ApiRouter &router, ServiceContext &context) {
    // Sign-in is checked by admit, which writes its refusal in the provider's form.
    router.post("/gw/v1/images/generations", Access::OptionalUser,
                [&context](const ApiRequest &request) {
                    return answerOrder(context, request, generationOrder(request));
                });

    router.post("/gw/v1/images/edits", Access::OptionalUser, [&context](const ApiRequest &request) {
        return answerOrder(context, request, editOrder(request));
    });

    router.get(R"(/gw/v1/images/task/([^/]+))", Access::OptionalUser,
               [&context](const ApiRequest &request) {
                   if (!request.signedIn())
                       return unauthorised();
                   // Looked up by id and account together, so another account's task gets the same
                   // answer as an unknown id, with HTTP status 200.
                   const std::optional<GatewayTasks::Task> task =
                       context.gateway.tasks().task(request.pathPart(1), request.userId());
                   if (!task)
                       return GenerationGateway::providerJson({{"status", "not_found"}});
                   // The shown state can lag behind the stored one: a painted task still reads as
                   // running until its ready time.
                   const GatewayTasks::State state =
                       GatewayTasks::shownState(*task, context.clock());
                   QJsonObject answer{{"taskId", task->id}, {"status", stateName(state)}};
                   if (state == GatewayTasks::State::Completed) {
                       // value(0) gives an empty string if the list is empty, where indexing would
                       // be out of range.
                       answer.insert("url", task->urls.value(0));
                       answer.insert("urls", QJsonArray::fromStringList(task->urls));
                   } else if (state == GatewayTasks::State::Failed) {
                       answer.insert("error", task->error);
                   }
                   return GenerationGateway::providerJson(answer);
               });

    router.get("/gw/v1/images/result", Access::OptionalUser, [&context](const ApiRequest &request) {
        if (!request.signedIn())
            return unauthorised();
        const QString clientId = request.parameter("clientId");
        // The same bound as on orders, so a longer id could not belong to any picture order.
        if (clientId.isEmpty() || clientId.size() > kLongestName)
            return invalidField("clientId");
        const std::optional<GatewayTasks::Task> task =
            context.gateway.tasks().latestForClient(request.userId(), clientId);
        if (!task)
            return GenerationGateway::providerJson(
                {{"status", "not_found"}, {"urls", QJsonArray()}});
        const GatewayTasks::State state = GatewayTasks::shownState(*task, context.clock());
        // `urls` is always an array, empty unless the task shows as completed. A failed task gives
        // only its state here; the error text comes from the task route.
        return GenerationGateway::providerJson(
            {{"status", stateName(state)},
             {"urls", state == GatewayTasks::State::Completed
                          ? QJsonArray::fromStringList(task->urls)
                          : QJsonArray()}});
    });

    router.post("/gw/v1/works/upload", Access::OptionalUser, [&context](const ApiRequest &request) {
        if (!request.signedIn())
            return unauthorised();
        ApiReply failure = invalid({});
        // Base64 makes the body a third larger than the picture it carries.
        const std::optional<QJsonObject> body =
            GenerationGateway::jsonBody(request, context.uploads.limitBytes() / 3 * 4 + 1024,
                                        GenerationGateway::Style::Provider, &failure);
        if (!body)
            return failure;
        QString mimeType;
        const Result<QByteArray> bytes = PicturePainter::dataUrlBytes(
            RequestFields::text(*body, "dataUrl").value_or(QString()), &mimeType);
        if (!bytes.ok())
            return invalid(bytes.error());
        // Decoded only to make sure the bytes are a picture. The image is dropped, and the bytes
        // as sent are what gets stored.
        if (const Result<QImage> picture = PicturePainter::decode(bytes.value()); !picture.ok())
            return invalid(picture.error());
        const Result<StoredUpload> stored = context.uploads.store(
            request.userId(), QStringLiteral("work"), mimeType, QByteArrayView(bytes.value()));
        if (!stored.ok())
            return invalid(stored.error());
        return GenerationGateway::providerJson(
            {{"url", context.publicUrl + stored.value().path()}});
    });
}
