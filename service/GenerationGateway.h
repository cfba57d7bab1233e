#pragma once

#include "ApiRouter.h"
#include "FailureSwitch.h"
#include "GatewayTasks.h"
#include "RateLimiter.h"
#include "WorkQueue.h"

#include <QJsonObject>
#include <variant>

class AccountStore;
class GenerationLog;
struct ServiceOptions;

// One generation request the gateway has let in: whose, what it cost and how it is to end.
struct GatewayTicket {
    qint64 userId = 0;
    /// Points taken for it; given back when it fails.
    qint64 charged = 0;
    /// Its row in the generation log, or 0 for chat answers (not logged).
    qint64 generationId = 0;
    /// What the account log says it was.
    QString description;
    /// TaskFails or TaskNeverEnds from the failure switch, else Off.
    FailureSwitch::Mode failure = FailureSwitch::Mode::Off;
};

// The door of every generation request (pictures, chat, videos): sign-in, the per-account
// rate, the failure switch and the points, in that order; and the shared task records and
// worker threads behind it.
class GenerationGateway {
public:
    /// How refusals are written: the provider style of /gw/v1 ({"error": {"message"}}) or the
    /// service envelope of /api.
    enum class Style { Provider, Envelope };

    struct Charge {
        /// "image", "video" or empty for chat, as the generation log counts them.
        QString kind;
        QString model;
        qint64 points = 0;
        QString description;
        /// Time it waits in the queue before it runs; the dashboard shows it queued meanwhile.
        qint64 queuedMs = 0;
    };

    GenerationGateway(AccountStore &accounts, GenerationLog &generations,
                      const ServiceOptions &options);

    /// Lets the request in (and charges it), or gives the refusal to answer with.
    std::variant<GatewayTicket, ApiReply> admit(const ApiRequest &request, Style style,
                                                const Charge &charge);
    /// Ends a ticket: a success is logged; a failure is logged and its points given back.
    void finish(const GatewayTicket &ticket, bool succeeded);

    /// A provider-style error answer.
    static ApiReply providerError(int status, const QString &message, const QString &type);
    /// A JSON answer of the provider style.
    static ApiReply providerJson(const QJsonObject &body, int status = 200);
    /// The body as a JSON object of at most `limitBytes`; a failure in `style` otherwise.
    static std::optional<QJsonObject> jsonBody(const ApiRequest &request, qint64 limitBytes,
                                               Style style, ApiReply *failure);

    FailureSwitch &failures() { return m_failures; }
    GatewayTasks &tasks() { return m_tasks; }
    /// Painting of picture tasks.
    WorkQueue &pictureWork() { return m_pictureWork; }
    /// Encoding of videos: one at a time, they take the most.
    WorkQueue &videoWork() { return m_videoWork; }

private:
    static ApiReply deliberateFailure(const FailureSwitch::Failure &failure, Style style);

    AccountStore &m_accounts;
    GenerationLog &m_generations;
    FailureSwitch m_failures;
    RateLimiter m_limiter;
    GatewayTasks m_tasks;
    // Last, so that running jobs stop before the records they write go.
    WorkQueue m_pictureWork{2};
    WorkQueue m_videoWork{1};
};
