/*
 * Keeps the sign-in in memory and carries it to the service client, the persisted state and the
 * credential store. Construction restores the stored user first, then reads the token, and only
 * both together reach apply(), which sign-in and sign-out use as well. Asynchronous answers
 * compare the m_generation they started with to the current one and are ignored when it has moved
 * on. Hydration is a one-way switch, reached by whichever comes first: the end of the restore, the
 * patience timer or a sign-in.
 */
#include "AuthStore.h"

#include "AccountApi.h"
#include "AppTexts.h"
#include "SecretStore.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <QJSEngine>

namespace {

AuthStore *s_instance = nullptr;
const QString kUser = QStringLiteral("user");
const QString kAuthenticated = QStringLiteral("isAuthenticated");

// Absent and null both count as no value, while 0, false and an empty string do count: {"power":
// 0} has a power.
bool hasValue(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

} // namespace

AuthStore::AuthStore(StateStorage *storage, SecretStore *secrets, ServiceClient &client,
                     QObject *parent, int credentialPatienceMs)
    : QObject(parent)
    , m_secrets(secrets)
    , m_client(client) {
    s_instance = this;
    m_patience.setSingleShot(true);
    m_patience.setInterval(credentialPatienceMs);
    // A sign-in during the wait hydrates the store without stopping this timer, hence the check.
    // The credential read is not cancelled here, so `restoring` stays true until it answers.
    connect(&m_patience, &QTimer::timeout, this, [this] {
        if (m_hydrated)
            return;
        ToastService::instance()->info(AppTexts::credentialStoreSlow(), 8000);
        setHydrated();
    });
    PersistedStoreOptions options;
    options.key = storageKey;
    options.storage = storage;
    options.fields = {kUser, kAuthenticated};
    options.afterRestore = [this] {
        if (m_restoredUser)
            restoreToken(*m_restoredUser);
        else
            setHydrated();
    };
    // The restored user is only parked in m_restoredUser. Publishing it here would show someone as
    // signed in before a token exists.
    m_persisted = std::make_unique<PersistedStore>(
        options, [this] { return persistedState(); },
        [this](const QJsonObject &state) {
            // Only a complete stored sign-in counts; "{}" or a half record is signed out.
            const QJsonValue user = state.value(kUser);
            if (state.value(kAuthenticated).toBool() && user.isObject())
                m_restoredUser = user.toObject();
        });
    // Comes last because the callbacks rely on what is set up above, such as the configured
    // patience timer.
    m_persisted->restore();
}

AuthStore::~AuthStore() {
    if (s_instance == this)
        s_instance = nullptr;
}

AuthStore *AuthStore::instance() {
    return s_instance;
}

AuthStore *AuthStore::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT_X(s_instance, "AuthStore", "created by the shell before QML loads");
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QVariantMap AuthStore::userMap() const {
    return m_user ? m_user->toVariantMap() : QVariantMap();
}

QJsonObject AuthStore::persistedState() const {
    return QJsonObject{{kUser, m_user ? QJsonValue(*m_user) : QJsonValue(QJsonValue::Null)},
                       {kAuthenticated, m_authenticated}};
}

// Captures the user by value, since setHydrated() may clear m_restoredUser before the credential
// store answers.
void AuthStore::restoreToken(const QJsonObject &user) {
    const quint64 generation = m_generation;
    setRestoring(true);
    m_patience.start();
    m_secrets->read(tokenSecretName, this, [this, user, generation](Result<SecretValue> read) {
        m_patience.stop();
        setRestoring(false);
        // A sign-in or sign-out made while the credential store was answering wins.
        if (generation == m_generation) {
            // A successful read without a token, or with an empty one, leaves the user signed out
            // without a message; only a failed read warns.
            if (read.ok() && read.value() && !read.value()->isEmpty())
                apply(*read.value(), user, true);
            else if (!read.ok())
                ToastService::instance()->warning(
                    AppTexts::storedSignInUnreadable().arg(read.error()), 8000);
        }
        // Runs after apply(), so listeners to hydratedChanged already find the restored sign-in in
        // place.
        setHydrated();
    });
}

void AuthStore::setRestoring(bool restoring) {
    if (restoring == m_restoring)
        return;
    m_restoring = restoring;
    emit restoringChanged();
}

void AuthStore::setHydrated() {
    m_restoredUser.reset();
    if (m_hydrated)
        return;
    m_hydrated = true;
    emit hydratedChanged();
}

// Sets the fields and the client's token before emitting anything, so a slot never sees a new user
// with an old token. Signing in again with the same token emits changed but not tokenChanged.
void AuthStore::apply(const QString &token, const std::optional<QJsonObject> &user,
                      bool authenticated) {
    const bool tokenChanges = token != m_token;
    m_token = token;
    m_user = user;
    m_authenticated = authenticated;
    m_client.setToken(token);
    emit changed();
    if (tokenChanges)
        emit tokenChanged();
}

void AuthStore::setAuth(const QString &token, const QJsonObject &user) {
    // Bumped before anything else, so a token read or user refresh still under way can no longer
    // apply its result.
    ++m_generation;
    apply(token, user, true);
    m_persisted->write();
    // The sign-in holds for this run either way; only the next start depends on the entry.
    m_secrets->write(tokenSecretName, token, this, [](const Result<void> &written) {
        if (!written.ok())
            ToastService::instance()->warning(AppTexts::signInNotRemembered().arg(written.error()),
                                              8000);
    });
    setHydrated();
}

// The outcome of the removal is not looked at: once the signed-out state is written, the next
// start finds no stored user and does not ask for the token.
void AuthStore::logout() {
    ++m_generation;
    apply(QString(), std::nullopt, false);
    m_persisted->write();
    m_secrets->remove(tokenSecretName, this, {});
}

void AuthStore::refreshUserInfo(std::function<void()> done) {
    if (m_token.isEmpty() || !m_user) {
        if (done)
            done();
        return;
    }
    const quint64 generation = m_generation;
    AccountApi(m_client).getUserInfo(
        this, [this, generation, done = std::move(done)](Result<QJsonObject> answer) {
            // The user may have signed out or changed while the request ran; merging then would
            // mix two accounts.
            if (answer.ok() && generation == m_generation && m_user) {
                const QJsonObject merged = mergeUserInfo(*m_user, answer.value());
                // An unchanged record causes neither a signal nor a write.
                if (merged != *m_user) {
                    m_user = merged;
                    emit changed();
                    m_persisted->write();
                }
            }
            if (done)
                done();
        });
}

// The listed fields keep their old value when the answer lacks them, whereas spendablePower and
// membershipLevel follow the answer. With current {power: 5, spendablePower: 4, membershipLevel:
// 1} and answer {power: 3}, the result is {power: 3, spendablePower: 3}.
QJsonObject AuthStore::mergeUserInfo(const QJsonObject &current, const QJsonObject &answer) {
    QJsonObject merged = current;
    for (const QString &key : {QStringLiteral("userNo"), QStringLiteral("nickname"),
                               QStringLiteral("avatar"), QStringLiteral("power"),
                               QStringLiteral("billingPreference"), QStringLiteral("isTester")}) {
        if (hasValue(answer, key))
            merged.insert(key, answer.value(key));
    }
    const QString spendable = QStringLiteral("spendablePower");
    const QString power = QStringLiteral("power");
    if (hasValue(answer, spendable))
        merged.insert(spendable, answer.value(spendable));
    else if (hasValue(answer, power))
        merged.insert(spendable, answer.value(power));
    else
        merged.remove(spendable);
    const QString level = QStringLiteral("membershipLevel");
    if (hasValue(answer, level))
        merged.insert(level, answer.value(level));
    else
        merged.remove(level);
    return merged;
}
