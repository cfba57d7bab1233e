#include "AppContext.h"

#include "StackThread.h"

#include <optional>

AppContext::AppContext(AppConfig config, ResourceTable resources)
    : m_config(std::move(config))
    , m_resources(std::move(resources)) {}

Result<AppContext> AppContext::build() {
    ResourceTable resources = ResourceTable::program();
    // A file missing from the resources means a broken build; better to stop at start than
    // to serve an empty logo later.
    for (const QString &path : resources.paths()) {
        const ResourceEntry *entry = resources.find(path);
        if (entry->kind != ResourceEntry::Kind::EmbeddedFile)
            continue;
        const Result<QByteArray> bytes = entry->read();
        if (!bytes.ok())
            return Result<AppContext>::failureOf(bytes);
    }
    return Result<AppContext>::success(AppContext(AppConfig::program(), std::move(resources)));
}

Result<AppContext>
AppContext::buildOnStartupThread(const std::function<Result<AppContext>()> &builder) {
    std::optional<Result<AppContext>> built;
    const Result<void> ran =
        runOnThreadWithStack(startupStackSize, [&] { built.emplace(builder()); });
    if (!ran.ok())
        return Result<AppContext>::failureOf(ran);
    return std::move(*built);
}
