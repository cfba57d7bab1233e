#include "CancelToken.h"

CancelToken::CancelToken()
    : m_signal(std::make_shared<CancelSignal>())
    , m_cancelled(std::make_shared<bool>(false)) {}

void CancelToken::cancel() const {
    if (*m_cancelled)
        return;
    *m_cancelled = true;
    emit m_signal->cancelled();
}

void CancelToken::onCancel(QObject *context, std::function<void()> action) const {
    QObject::connect(m_signal.get(), &CancelSignal::cancelled, context, std::move(action),
                     Qt::SingleShotConnection);
}
