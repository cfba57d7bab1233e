/*
 * Gives QML read-only access to the texts supplied by AppTexts. A binding reads a property, its
 * READ getter calls the AppTexts function of the same name, and the string goes back to the view.
 * The object keeps no state of its own, so there is no order of calls to respect and nothing to
 * set up beyond the inherited QObject constructor. A further label takes two additions here, the
 * property and its getter, on top of the text in AppTexts.
 */
#pragma once

#include "AppTexts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The labels of the app frame and account area that several views show (and the record values views
// compare with), handed to QML from the one place the module keeps its texts.
class AppLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString qrExpiredLabel READ qrExpiredLabel CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString restoringSignIn READ restoringSignIn CONSTANT)
    Q_PROPERTY(QString linkWechat READ linkWechat CONSTANT)
    Q_PROPERTY(QString refreshQr READ refreshQr CONSTANT)
    Q_PROPERTY(QString password READ password CONSTANT)
    Q_PROPERTY(QString navigation READ navigation CONSTANT)
    Q_PROPERTY(QString recentLog READ recentLog CONSTANT)
    Q_PROPERTY(QString signUp READ signUp CONSTANT)
    Q_PROPERTY(QString userCenter READ userCenter CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString signIn READ signIn CONSTANT)
    Q_PROPERTY(QString points READ points CONSTANT)
    Q_PROPERTY(QString enterPassword READ enterPassword CONSTANT)
    Q_PROPERTY(QString enterUserName READ enterUserName CONSTANT)
    Q_PROPERTY(QString backHome READ backHome CONSTANT)
    Q_PROPERTY(QString notFoundTitle READ notFoundTitle CONSTANT)

public:
    using QObject::QObject;

    // The getters hold no wording themselves, so a text is changed in AppTexts alone. Because the
    // properties are CONSTANT and have no notify signal, a binding is not evaluated again when a
    // text changes; these functions must therefore keep returning the same value while the engine
    // runs.
    QString qrExpiredLabel() const { return AppTexts::qrExpiredLabel(); }
    QString appName() const { return AppTexts::appName(); }
    QString restoringSignIn() const { return AppTexts::restoringSignIn(); }
    QString linkWechat() const { return AppTexts::linkWechat(); }
    QString refreshQr() const { return AppTexts::refreshQr(); }
    QString password() const { return AppTexts::password(); }
    QString navigation() const { return AppTexts::navigation(); }
    QString recentLog() const { return AppTexts::recentLog(); }
    QString signUp() const { return AppTexts::signUp(); }
    QString userCenter() const { return AppTexts::userCenter(); }
    QString userName() const { return AppTexts::userName(); }
    QString signIn() const { return AppTexts::signIn(); }
    QString points() const { return AppTexts::points(); }
    QString enterPassword() const { return AppTexts::enterPassword(); }
    QString enterUserName() const { return AppTexts::enterUserName(); }
    QString backHome() const { return AppTexts::backHome(); }
    QString notFoundTitle() const { return AppTexts::notFoundTitle(); }
};
