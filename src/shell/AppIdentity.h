#pragma once

#include <QString>

// Who the program is towards the user and the system. The identifier also names the
// per-user data folder, so it must stay the same from version to version.
namespace AppIdentity {
inline QString productName() {
    return QStringLiteral("云雀工坊");
}
inline QString description() {
    return QStringLiteral("云雀工坊 桌面版");
}
inline QString version() {
    return QStringLiteral("0.9.3");
}
inline QString identifier() {
    return QStringLiteral("cn.yunque.canvas");
}
} // namespace AppIdentity
