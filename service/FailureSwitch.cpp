/*
 * Holds one failure setting and its countdown behind a mutex, and maps modes to names and back
 * through a single table. set() replaces both values, take() hands out the setting and uses up one
 * count, and current() and remaining() only read.
 */
#include "FailureSwitch.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<FailureSwitch::Mode, const char *>, 6> kNames{{
    {FailureSwitch::Mode::Off, "off"},
    {FailureSwitch::Mode::UpstreamError, "upstream-error"},
    {FailureSwitch::Mode::NonJson, "non-json"},
    {FailureSwitch::Mode::EmptyBody, "empty-body"},
    {FailureSwitch::Mode::TaskFails, "task-fails"},
    {FailureSwitch::Mode::TaskNeverEnds, "task-never-ends"},
}};

} // namespace

std::optional<FailureSwitch::Mode> FailureSwitch::modeNamed(const QString &name) {
    for (const auto &[mode, text] : kNames) {
        if (name == QLatin1String(text))
            return mode;
    }
    return std::nullopt;
}

QString FailureSwitch::name(Mode mode) {
    for (const auto &[candidate, text] : kNames) {
        if (candidate == mode)
            return QLatin1String(text);
    }
    return {};
}

int FailureSwitch::defaultStatus(Mode mode) {
    switch (mode) {
    case Mode::UpstreamError:
    case Mode::NonJson:
        return 502;
    case Mode::EmptyBody:
        return 503;
    default:
        return 200;
    }
}

void FailureSwitch::set(Mode mode, int status, int count) {
    std::lock_guard lock(m_mutex);
    m_failure = {mode, status};
    m_remaining = mode == Mode::Off ? 0 : count;
}

FailureSwitch::Failure FailureSwitch::take() {
    std::lock_guard lock(m_mutex);
    const Failure failure = m_failure;
    // The copy is made before the reset, so the last counted request still gets the failure: after
    // a count of 2, two calls return the mode and the third returns Off. A count of 0 skips the
    // countdown, and the setting stays.
    if (m_remaining > 0 && --m_remaining == 0)
        m_failure = {};
    return failure;
}

FailureSwitch::Failure FailureSwitch::current() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

int FailureSwitch::remaining() const {
    std::lock_guard lock(m_mutex);
    return m_remaining;
}
