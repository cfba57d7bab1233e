#pragma once

#include "AppConfig.h"
#include "ResourceTable.h"
#include "Result.h"

#include <functional>

// The read-only application context, built once at start and shared by all services.
class AppContext {
public:
    static constexpr unsigned startupStackSize = 8 * 1024 * 1024;

    static Result<AppContext> build();
    // Runs the builder on a thread with an 8 MiB stack and joins it before returning.
    static Result<AppContext>
    buildOnStartupThread(const std::function<Result<AppContext>()> &builder = &AppContext::build);

    AppContext(AppConfig config, ResourceTable resources);

    const AppConfig &config() const { return m_config; }
    const ResourceTable &resources() const { return m_resources; }

private:
    AppConfig m_config;
    ResourceTable m_resources;
};
