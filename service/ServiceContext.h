#pragma once

#include "AccountStore.h"
#include "Clock.h"
#include "GenerationGateway.h"
#include "GenerationLog.h"
#include "NoticeStore.h"
#include "OrderStore.h"
#include "ServiceDatabase.h"
#include "ServiceOptions.h"
#include "UploadStore.h"
#include "WechatSessions.h"

#include <functional>

// Everything the routes share: the settings, the clock and the stores.
struct ServiceContext {
    ServiceContext(ServiceOptions serviceOptions, Clock serviceClock)
        : options(std::move(serviceOptions))
        , clock(std::move(serviceClock))
        , db(options.dataDir + QStringLiteral("/service.sqlite"))
        , accounts(db, clock, options.initialPoints)
        , wechat(clock)
        , uploads(db, options.dataDir + QStringLiteral("/uploads"), clock, options.uploadLimitBytes)
        , orders(db, accounts, clock)
        , notices(db, clock)
        , generations(db, accounts, clock)
        , gateway(accounts, generations, options) {}

    ServiceOptions options;
    Clock clock;
    ServiceDatabase db;
    AccountStore accounts;
    WechatSessions wechat;
    UploadStore uploads;
    OrderStore orders;
    NoticeStore notices;
    GenerationLog generations;

    /// The address clients reach the service at, without a trailing "/"; set before the
    /// first request.
    QString publicUrl;
    /// Prints one line to standard output at once: the scan and pay addresses.
    std::function<void(const QString &)> announce = [](const QString &) {};
    // Last: its worker threads stop before anything they use goes.
    GenerationGateway gateway;
};
