/*
 * Creates the shared network manager on first use. The application object must exist by then to
 * become its owner.
 */
#include "NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

QNetworkAccessManager *NetworkAccess::manager() {
    static QNetworkAccessManager *manager = [] {
        auto *created = new QNetworkAccessManager(QCoreApplication::instance());
        created->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return created;
    }();
    return manager;
}
