/*
 * Derives what the page shows of the signed-in user from the JSON record in the sign-in store, and
 * carries out the nickname and avatar changes against the service. The getters read that record
 * afresh on each call, so forwarding the store's change signal is enough to update bindings. Both
 * changes raise a busy flag, send the new value, then have the store refresh its user and lower
 * the flag in that callback; a failure lowers it at once. An avatar is first decoded and cropped
 * on a pool thread, and the result is queued back to the application's thread for uploading.
 */
#include "UserCenter.h"

#include "AccountApi.h"
#include "AccountLogModel.h"
#include "AppTexts.h"
#include "AuthStore.h"
#include "JsonRead.h"
#include "ServiceAddress.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QThreadPool>
#include <QUrl>
#include <cmath>

namespace {

const QString kAvatarFailedText = AppTexts::avatarUploadFailed();
// Pictures larger than this many pixels are refused before they are decoded.
constexpr qint64 kAvatarPixelLimit = 100'000'000;

bool present(const QJsonObject &object, const char *key) {
    return JsonRead::present(object, QLatin1String(key));
}

QString textOf(const QJsonObject &object, const char *key) {
    return JsonRead::text(object.value(QLatin1String(key)));
}

} // namespace

UserCenter::UserCenter(QObject *parent)
    : UserCenter(ServiceClient::instance(), AuthStore::instance(), parent) {}

UserCenter::UserCenter(ServiceClient &client, AuthStore *auth, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_auth(auth)
    , m_log(new AccountLogModel(client, this)) {
    // The store may be null; the user record then stays empty and the getters fall back to their
    // signed-out values.
    if (auth)
        connect(auth, &AuthStore::changed, this, &UserCenter::userChanged);
}

UserCenter::~UserCenter() = default;

// Gives an empty object when there is no store or nobody is signed in, so the getters can look up
// keys without testing for either.
QJsonObject UserCenter::user() const {
    return m_auth && m_auth->user() ? *m_auth->user() : QJsonObject();
}

QString UserCenter::displayNameOf(const QJsonObject &user) {
    // Trimmed before the test, so a nickname of nothing but spaces gives way to the user name.
    QString nickname = textOf(user, "nickname").trimmed();
    if (!nickname.isEmpty())
        return nickname;
    const QString username = textOf(user, "username");
    return username.isEmpty() ? AppTexts::notSignedIn() : username;
}

// The choice rests on present(), not on the number read: a record with power 50 and no
// spendablePower gives 50.
double UserCenter::balanceOf(const QJsonObject &user) {
    if (present(user, "spendablePower"))
        return JsonRead::number(user.value(QLatin1String("spendablePower")));
    return JsonRead::number(user.value(QLatin1String("power")));
}

// Rounds to whole units and groups them, so 1234567.8 becomes "1,234,568". NaN and infinities are
// shown as "0".
QString UserCenter::groupedNumber(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QLocale(QLocale::Chinese, QLocale::China).toString(value, 'f', 0);
}

QString UserCenter::handle() const {
    const QString username = textOf(user(), "username");
    // With a blank nickname the display name already is the user name, and repeating it on the
    // second line would show it twice.
    return username == displayName() ? QString() : username;
}

QString UserCenter::nickname() const {
    return textOf(user(), "nickname");
}

QString UserCenter::userNo() const {
    return textOf(user(), "userNo");
}

QString UserCenter::avatarUrl() const {
    const QString avatar = textOf(user(), "avatar");
    return avatar.isEmpty() ? QString()
                            : ServiceAddress::resolveAvatarUrl(avatar, m_client.baseUrl());
}

QVariant UserCenter::membershipLevel() const {
    const QJsonValue level = user().value(QLatin1String("membershipLevel"));
    // Anything but an object becomes an invalid QVariant, which QML sees as undefined.
    return level.isObject() ? QVariant(level.toObject().toVariantMap()) : QVariant();
}

QString UserCenter::levelName() const {
    return textOf(user().value(QLatin1String("membershipLevel")).toObject(), "name");
}

void UserCenter::opened() {
    if (m_auth)
        m_auth->refreshUserInfo();
    m_log->reload();
}

bool UserCenter::saveNickname(const QString &text) {
    // Trimming comes first, so leading spaces don't use up the 32 characters that are kept.
    const QString nickname = text.trimmed().left(kNicknameLength);
    if (nickname.isEmpty()) {
        ToastService::instance()->warning(AppTexts::nicknameEmpty());
        return false;
    }
    // One save runs at a time: a call made meanwhile sends nothing, and its true says only that
    // the text was not blank.
    if (m_savingNickname)
        return true;
    m_savingNickname = true;
    emit busyChanged();
    AccountApi(m_client).updateUserField(
        QStringLiteral("nickname"), nickname, this, [this](const Result<void> &updated) {
            if (!updated.ok()) {
                m_savingNickname = false;
                emit busyChanged();
                ToastService::instance()->error(
                    updated.error().isEmpty() ? AppTexts::nicknameUpdateFailed() : updated.error());
                return;
            }
            // The store's refresh is given no context object, so the callback may outlive this one
            // and has to check the guarded pointer before touching members. The busy flag stays up
            // until the refresh reports back.
            auto done = [self = QPointer(this)] {
                if (!self)
                    return;
                self->m_savingNickname = false;
                emit self->busyChanged();
                ToastService::instance()->success(AppTexts::nicknameUpdated());
                emit self->nicknameSaved();
            };
            if (m_auth)
                m_auth->refreshUserInfo(done);
            else
                done();
        });
    return true;
}

// Touches no member, which is what lets it run on a pool thread. The tests go from cheap to
// costly: file type, file size, picture header, pixel count, and only then the full decode.
Result<QByteArray> UserCenter::prepareAvatarOffThread(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return Result<QByteArray>::failure(AppTexts::avatarFileMissing());
    if (info.size() > kAvatarFileLimit)
        return Result<QByteArray>::failure(
            AppTexts::avatarTooLarge().arg(kAvatarFileLimit / (1024 * 1024)));
    QImageReader reader(path);
    // Has to be set before read(), which then applies the orientation stored in the file. size()
    // still reports the unrotated dimensions, but their product is the same either way.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead())
        return Result<QByteArray>::failure(AppTexts::avatarNotAPicture());
    // Widened before multiplying: 50000 x 50000 is 2.5 billion and would overflow int. Exactly
    // 10000 x 10000 still passes.
    if (size.isValid() && qint64(size.width()) * size.height() > kAvatarPixelLimit)
        return Result<QByteArray>::failure(AppTexts::avatarDimensionsTooLarge());
    QImage image = reader.read();
    if (image.isNull())
        return Result<QByteArray>::failure(AppTexts::avatarUnreadable());
    // For an 800 x 600 picture the side is 600 and the cut starts at x = 100, y = 0, dropping 100
    // columns left and right.
    const int side = std::min(image.width(), image.height());
    image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    // Only shrinks: a 600 square becomes 256, while a 120 square is uploaded at 120.
    if (side > kAvatarSide)
        image =
            image.scaled(kAvatarSide, kAvatarSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return Result<QByteArray>::failure(kAvatarFailedText);
    return Result<QByteArray>::success(png);
}

void UserCenter::uploadAvatar(const QString &path) {
    if (m_uploadingAvatar || path.isEmpty())
        return;
    const QUrl url(path);
    const QString file = url.isLocalFile() ? url.toLocalFile() : path;
    m_uploadingAvatar = true;
    emit busyChanged();
    // The task captures copies and a guarded pointer, never a bare this, because the object may be
    // destroyed while the picture is being decoded.
    QThreadPool::globalInstance()->start([file, self = QPointer(this)] {
        const Result<QByteArray> prepared = prepareAvatarOffThread(file);
        // Queued to the application object, which doesn't depend on this one's lifetime. The guard
        // is tested only when the queued lambda runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, prepared] {
                if (self)
                    self->avatarPrepared(prepared);
            },
            Qt::QueuedConnection);
    });
}

// The shared end for a failed preparation, upload or profile update; without lowering the flag
// here, uploadAvatar() would ignore all later calls.
void UserCenter::avatarFailed(const QString &text) {
    m_uploadingAvatar = false;
    emit busyChanged();
    ToastService::instance()->error(text.isEmpty() ? kAvatarFailedText : text);
}

void UserCenter::avatarPrepared(const Result<QByteArray> &prepared) {
    if (!prepared.ok())
        return avatarFailed(prepared.error());
    UploadFile file;
    // Name and type are fixed because the prepared bytes are PNG whatever format the user picked.
    file.fileName = QStringLiteral("avatar.png");
    file.contentType = QStringLiteral("image/png");
    file.bytes = prepared.value();
    AccountApi(m_client).uploadFile(file, this, [this](Result<UploadedFile> uploaded) {
        if (!uploaded.ok())
            return avatarFailed(uploaded.error());
        // Uploading only yields an address; the avatar changes when that address is written to the
        // user's avatar field, so the two requests must run in this order.
        AccountApi(m_client).updateUserField(QStringLiteral("avatar"), uploaded.value().url, this,
                                             [this](const Result<void> &updated) {
                                                 if (!updated.ok())
                                                     return avatarFailed(updated.error());
                                                 auto done = [self = QPointer(this)] {
                                                     if (!self)
                                                         return;
                                                     self->m_uploadingAvatar = false;
                                                     emit self->busyChanged();
                                                     ToastService::instance()->success(
                                                         AppTexts::avatarUpdated());
                                                 };
                                                 if (m_auth)
                                                     m_auth->refreshUserInfo(done);
                                                 else
                                                     done();
                                             });
    });
}

void UserCenter::copyUid() {
    const QString number = userNo();
    if (number.isEmpty())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(number);
    ToastService::instance()->success(AppTexts::uidCopied());
}
