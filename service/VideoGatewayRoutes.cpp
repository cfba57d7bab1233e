/*
 * Accepts video orders, encodes them in the background and reports their progress to clients that
 * ask. Submitting checks the body in readOrder(), looks for an earlier task with the same request
 * id, has the gateway admit the order, creates a task and posts encode() to the video worker.
 * encode() settles both the task and the gateway's ticket. A query combines the stored task with
 * the current time in progress(), so the queued and generating phases follow the clock, not the
 * encoder.
 */
#include "ApiRouter.h"
#include "ModelCatalog.h"
#include "PicturePainter.h"
#include "RequestFields.h"
#include "Routes.h"
#include "ServiceContext.h"
#include "VideoEncoder.h"

#include <QFile>
#include <QJsonArray>
#include <array>
#include <utility>

namespace {

// These lengths count UTF-16 units, not bytes.
constexpr qsizetype kLongestName = 128;
constexpr qsizetype kLongestPrompt = 32000;
constexpr int kMostParts = 64;
// What "the model decides" comes to.
constexpr int kChosenSeconds = 5;
// How a task that the failure switch fails says so; video messages reach users unchanged.
const QString kTaskFailure = QStringLiteral("视频生成失败：画面内容未通过审核，请修改提示词后重试");

struct Ratio {
    const char *name;
    int width;
    int height;
};

// The order matters: a position here also selects the frame size in kFrameSizes, and position 0 is
// the choice for "adaptive" without a reference picture.
constexpr std::array<Ratio, 6> kRatios{{{"16:9", 16, 9},
                                        {"4:3", 4, 3},
                                        {"1:1", 1, 1},
                                        {"3:4", 3, 4},
                                        {"9:16", 9, 16},
                                        {"21:9", 21, 9}}};

// Frame sizes of each resolution, in the order of kRatios.
const std::array<std::pair<const char *, std::array<QSize, 6>>, 3> kFrameSizes{{
    {"480p", {{{864, 496}, {752, 560}, {640, 640}, {560, 752}, {496, 864}, {992, 432}}}},
    {"720p", {{{1280, 720}, {1112, 834}, {960, 960}, {834, 1112}, {720, 1280}, {1470, 630}}}},
    {"1080p",
     {{{1920, 1080}, {1664, 1248}, {1440, 1440}, {1248, 1664}, {1080, 1920}, {2206, 946}}}},
}};

// The listed ratio nearest to a picture's, for "adaptive" with a reference picture.
qsizetype nearestRatio(QSize picture) {
    // A 1000×800 picture wants 1.25: 4:3 is off by 0.083 and 1:1 by 0.25, so 4:3 is chosen. The
    // height must not be 0; the caller passes only sizes of decoded pictures.
    const double wanted = double(picture.width()) / picture.height();
    qsizetype best = 0;
    for (qsizetype i = 1; i < qsizetype(kRatios.size()); ++i) {
        const auto distance = [wanted](const Ratio &ratio) {
            return std::abs(double(ratio.width) / ratio.height - wanted);
        };
        // The strict comparison keeps the earlier ratio on a tie.
        if (distance(kRatios[size_t(i)]) < distance(kRatios[size_t(best)]))
            best = i;
    }
    return best;
}

// A submit request that passed the checks. `encoding` is the part the encoder needs, filled in
// last, once ratio, resolution and duration are settled.
struct VideoOrder {
    QString model;
    QString prompt;
    QString requestId;
    VideoEncoder::Order encoding;
};

ApiReply invalid(const char *name) {
    return RequestFields::invalid(name);
}

// Reads the submit body; a reference picture given inline decides an "adaptive" ratio.
std::variant<VideoOrder, ApiReply> readOrder(const ApiRequest &request, qint64 uploadLimit) {
    // Base64 turns 3 bytes into 4, so the body limit is the upload limit scaled by 4/3 plus 64 KiB
    // for the rest of the JSON: 3,000,000 bytes give 4,065,536.
    ApiReply failure = ApiReply::failure(400, {});
    // Reference pictures, videos and audio may travel inline.
    const std::optional<QJsonObject> body = GenerationGateway::jsonBody(
        request, uploadLimit / 3 * 4 + 64 * 1024, GenerationGateway::Style::Envelope, &failure);
    if (!body)
        return failure;
    // A payload that is missing or not an object becomes an empty one, which the model check below
    // then refuses.
    const QJsonObject payload = body->value(QLatin1String("payload")).toObject();
    VideoOrder order;
    order.requestId = RequestFields::text(*body, "requestId").value_or(QString());
    order.model = RequestFields::text(payload, "model").value_or(QString());
    if (order.requestId.size() > kLongestName)
        return invalid("requestId");
    if (order.model.trimmed().isEmpty() || order.model.size() > kLongestName)
        return invalid("model");
    const QJsonArray content = payload.value(QLatin1String("content")).toArray();
    if (content.isEmpty() || content.size() > kMostParts)
        return invalid("content");
    QSize reference;
    for (const QJsonValue value : content) {
        const QJsonObject part = value.toObject();
        const QString type = part.value(QLatin1String("type")).toString();
        if (type == QLatin1String("text")) {
            // Text parts are joined with nothing between them: "a cat" and "runs" give "a
            // catruns".
            order.prompt += part.value(QLatin1String("text")).toString();
        } else if (type == QLatin1String("image_url") && !reference.isValid()) {
            // A picture that cannot be read from its url is passed over without an error, and the
            // next one is tried. Once one has been decoded, later pictures no longer count towards
            // the ratio.
            const QString url = part.value(QLatin1String("image_url"))
                                    .toObject()
                                    .value(QLatin1String("url"))
                                    .toString();
            if (const Result<QByteArray> bytes = PicturePainter::dataUrlBytes(url); bytes.ok()) {
                if (const Result<QImage> picture = PicturePainter::decode(bytes.value());
                    picture.ok())
                    reference = picture.value().size();
            }
        } else if (type != QLatin1String("image_url") && type != QLatin1String("video_url") &&
                   type != QLatin1String("audio_url")) {
            // Video, audio and further picture parts are accepted but not used; a part of another
            // type refuses the whole order.
            return invalid("content");
        }
    }
    // The limit is for all text parts together. There is no lower one: an order with just a
    // picture passes with an empty prompt.
    if (order.prompt.size() > kLongestPrompt)
        return invalid("content");

    const QString ratio =
        RequestFields::text(payload, "ratio").value_or(QStringLiteral("adaptive"));
    // Stays -1 for a name that is neither listed nor "adaptive", which is refused below.
    qsizetype ratioIndex = -1;
    for (qsizetype i = 0; i < qsizetype(kRatios.size()); ++i) {
        if (ratio == QLatin1String(kRatios[size_t(i)].name))
            ratioIndex = i;
    }
    if (ratio == QLatin1String("adaptive"))
        ratioIndex = reference.isValid() ? nearestRatio(reference) : 0;
    if (ratioIndex < 0)
        return invalid("ratio");
    const QString resolution =
        RequestFields::text(payload, "resolution").value_or(QStringLiteral("720p"));
    const auto sizes = std::find_if(kFrameSizes.begin(), kFrameSizes.end(), [&](const auto &row) {
        return resolution == QLatin1String(row.first);
    });
    if (sizes == kFrameSizes.end())
        return invalid("resolution");
    // A missing duration counts as -1, the same as asking the model to decide. One that is present
    // but gives no integer leaves this empty and is refused.
    const std::optional<qint64> duration = payload.contains(QLatin1String("duration"))
                                               ? RequestFields::integer(payload, "duration")
                                               : -1;
    // Accepts -1 or 4 to 15 seconds, both ends included.
    if (!duration || (*duration != -1 && (*duration < 4 || *duration > 15)))
        return invalid("duration");
    // A 600×900 reference wants 0.667, nearest to 3:4 at position 3, so with 720p the video
    // becomes 834×1112.
    order.encoding.size = sizes->second[size_t(ratioIndex)];
    order.encoding.seconds = *duration == -1 ? kChosenSeconds : int(*duration);
    order.encoding.prompt = order.prompt;
    return order;
}

// Runs on the video worker after the submit request was answered, so errors can only be told
// through the task. Each path first marks the task failed or completed, then finishes the ticket
// once with the same outcome.
void encode(ServiceContext &context, const GatewayTicket &ticket, const QString &taskId,
            const VideoOrder &order, const std::stop_token &stop) {
    GatewayTasks &tasks = context.gateway.tasks();
    // The mode was fixed in the ticket at admission; such a task fails before anything is written
    // to disk.
    if (ticket.failure == FailureSwitch::Mode::TaskFails) {
        tasks.fail(taskId, kTaskFailure);
        context.gateway.finish(ticket, false);
        return;
    }
    const QString path = context.uploads.temporaryPath(QStringLiteral("mp4"));
    const Result<void> written = VideoEncoder::write(path, order.encoding, stop);
    if (!written.ok()) {
        // A failed or stopped write() leaves its partial file behind. No such step is needed after
        // adopt(), which removes the file itself on failure.
        QFile::remove(path);
        tasks.fail(taskId, written.error());
        context.gateway.finish(ticket, false);
        return;
    }
    const Result<StoredUpload> stored =
        context.uploads.adopt(ticket.userId, QStringLiteral("video.mp4"), path);
    // The list holds one address, the one progress() reads as the result.
    if (stored.ok())
        tasks.complete(taskId, {context.publicUrl + stored.value().path()});
    else
        tasks.fail(taskId, stored.error());
    context.gateway.finish(ticket, stored.ok());
}

// Example with a phase of 4000 ms and a task created at 10,000: a running task shows as queued up
// to 13,999 and as generating from 14,000, when startedAt also changes from null to that time.
QJsonObject progress(const GatewayTasks::Task &task, qint64 now, qint64 phaseMs) {
    // Worked out from the creation time, not from when the encoder really began.
    const QJsonValue startedAt = now >= task.createdMs + phaseMs
                                     ? QJsonValue(isoTime(task.createdMs + phaseMs))
                                     : QJsonValue(QJsonValue::Null);
    QJsonObject answer{{"taskId", task.id},
                       {"startedAt", startedAt},
                       {"resultUrl", QJsonValue::Null},
                       {"errorText", QJsonValue::Null}};
    // Clients get the same state under two pairs of names, so both are set together here.
    const auto show = [&answer](const char *phase, const QString &text) {
        answer.insert("phase", QLatin1String(phase));
        answer.insert("status", QLatin1String(phase));
        answer.insert("phaseText", text);
        answer.insert("statusText", text);
    };
    switch (GatewayTasks::shownState(task, now)) {
    case GatewayTasks::State::Completed:
        show("completed", QStringLiteral("已完成"));
        // value(0) gives an empty string, not an out-of-range access, if the list is empty.
        answer.insert("resultUrl", task.urls.value(0));
        break;
    case GatewayTasks::State::Failed:
        show("failed", QStringLiteral("生成失败"));
        answer.insert("errorText", task.error);
        break;
    case GatewayTasks::State::Running:
        // A running task does not record which phase it is in; the time since its creation
        // decides.
        if (now < task.createdMs + phaseMs)
            show("queued", QStringLiteral("排队中"));
        else
            show("generating", QStringLiteral("生成中"));
        break;
    }
    return answer;
}

} // namespace

// Video tasks, in the service envelope: submitted, then queued and generating for a while
// each, then finished with an MP4 served from the uploads.
void addVideoGatewayRoutes(ApiRouter &router, ServiceContext &context) {
    router.post("/api/video/submit", Access::User, [&context](const ApiRequest &request) {
        auto read = readOrder(request, context.uploads.limitBytes());
        if (ApiReply *refusal = std::get_if<ApiReply>(&read))
            return *refusal;
        const VideoOrder order = std::get<VideoOrder>(std::move(read));
        // A request sent again (after a lost answer) is the same task, and is paid once.
        const QString clientId =
            order.requestId.isEmpty() ? QString() : QStringLiteral("video:") + order.requestId;
        // Request id "a1" is looked up as "video:a1". Without an id there is nothing to compare,
        // so each submit makes a new task. The lookup has to come before admit(), or a repeat
        // would be admitted a second time.
        if (!clientId.isEmpty()) {
            if (const auto earlier =
                    context.gateway.tasks().latestForClient(request.userId(), clientId))
                return ApiReply::data(QJsonObject{{"taskId", earlier->id}});
        }
        auto admitted = context.gateway.admit(
            request, GenerationGateway::Style::Envelope,
            {QStringLiteral("video"), order.model,
             ModelCatalog::price(QStringLiteral("video"), order.model),
             QStringLiteral("视频生成 · %1 · %2 秒").arg(order.model).arg(order.encoding.seconds),
             context.options.videoPhaseMs});
        if (ApiReply *refusal = std::get_if<ApiReply>(&admitted))
            return *refusal;
        const GatewayTicket ticket = std::get<GatewayTicket>(admitted);
        // Read once, so that the creation time and the time two phases later agree: with 4000 ms
        // phases they are 8000 ms apart.
        const qint64 now = context.clock();
        const bool neverEnds = ticket.failure == FailureSwitch::Mode::TaskNeverEnds;
        const QString id = context.gateway.tasks().create(
            ticket.userId, clientId, now, now + 2LL * context.options.videoPhaseMs, neverEnds);
        // A task that is never to end gets no work, so encode() never settles it. Otherwise
        // ticket, id and order are copied into the job, because this handler returns before it
        // runs; the context is held by reference and must outlive the worker.
        if (!neverEnds)
            context.gateway.videoWork().post(
                [&context, ticket, id, order](const std::stop_token &stop) {
                    encode(context, ticket, id, order, stop);
                });
        return ApiReply::data(QJsonObject{{"taskId", id}});
    });

    router.get(R"(/api/video/query/([^/]+))", Access::User, [&context](const ApiRequest &request) {
        // The user id goes into the lookup with the task id, and one 404 answers for whatever is
        // not found.
        const std::optional<GatewayTasks::Task> task =
            context.gateway.tasks().task(request.pathPart(1), request.userId());
        if (!task)
            return ApiReply::failure(404, QStringLiteral("任务不存在或已过期"));
        return ApiReply::data(progress(*task, context.clock(), context.options.videoPhaseMs));
    });
}
