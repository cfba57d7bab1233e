#include "FontStack.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace FontStack {

QStringList preferred() {
    return {QStringLiteral("SF Pro Display"), QStringLiteral("SF Pro Text"),
            QStringLiteral("PingFang SC"),    QStringLiteral("Microsoft YaHei"),
            QStringLiteral("Helvetica Neue"), QStringLiteral("Noto Sans CJK SC")};
}

QString resolve(const QStringList &wanted, const QStringList &installed, const QString &fallback) {
    for (const QString &family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return fallback;
}

QString resolveInstalled() {
    QFont sans;
    sans.setStyleHint(QFont::SansSerif);
    return resolve(preferred(), QFontDatabase::families(), QFontInfo(sans).family());
}

} // namespace FontStack
