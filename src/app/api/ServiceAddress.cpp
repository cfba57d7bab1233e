#include "ServiceAddress.h"

QUrl ServiceAddress::baseUrl() {
    const QString override = qEnvironmentVariable("YUNQUE_CENTRAL_URL").trimmed();
    if (!override.isEmpty())
        return QUrl(override);
    return QUrl(QStringLiteral(YUNQUE_CENTRAL_URL));
}
