/*
 * Formats a failed context creation as one error line and pairs it with exit code 101; printing
 * and exiting are left to the caller.
 */
#include "StartupFailure.h"

#include "AppIdentity.h"

ProcessExit contextFailureExit(const QString &reason) {
    return {QStringLiteral("error while running %1: application context failed during creation: %2")
                .arg(AppIdentity::productName(), reason),
            101};
}
