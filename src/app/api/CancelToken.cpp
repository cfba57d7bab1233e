#include "CancelToken.h"

#include <QObject>
#include <algorithm>

CancelToken::CancelToken()
    : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // Taken out first: an action may register, cancel again or drop the last other copy.
    const std::shared_ptr<State> keep = m_state;
    const std::vector<Listener> listeners = std::exchange(keep->listeners, {});
    for (const Listener &listener : listeners)
        if (listener.context)
            listener.action();
}

void CancelToken::onCancel(QObject *context, std::function<void()> action) const {
    if (m_state->cancelled || !context)
        return;
    // A long-lived token (a run that polls for hours) outlives most of its listeners.
    std::erase_if(m_state->listeners, [](const Listener &listener) { return !listener.context; });
    m_state->listeners.push_back({context, std::move(action)});
}
