#pragma once

#include <QString>

// The texts of the shared controls, in one place.
namespace UiTexts {

// Labels that several views show.
inline QString close() {
    return QStringLiteral("关闭");
}

inline QString loading() {
    return QStringLiteral("加载中");
}

inline QString cancel() {
    return QStringLiteral("取消");
}

} // namespace UiTexts
