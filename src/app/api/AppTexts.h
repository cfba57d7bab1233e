/*
 * Holds fixed Chinese interface texts, each returned by its own inline function, so the header can
 * be included from many source files without duplicate definitions. The functions take no
 * arguments and share no state; they can be called in any order. A text with a placeholder comes
 * back unfilled, and a caller that forgets to fill it shows "%1" to the user. Some texts are
 * fragments with their own leading or trailing space or comma, meant to be joined to other text.
 * Units, limits and examples written into the wording must agree with the code that enforces them.
 */
#pragma once

#include <QString>

// The texts of the app module (sign-in, billing, user centre, router, service client), in one
// place. It sits with the service client, the lowest part of the module, so all of it reaches
// the texts. Texts with %1 and %2 are filled with QString::arg where they are used.
namespace AppTexts {

// The leading space belongs to the text, so the number goes directly before it: "120" becomes "120
// 分".
inline QString pointsSuffix() {
    return QStringLiteral(" 分");
}

inline QString announcementTitle() {
    return QStringLiteral("公告");
}

// %1 takes the reason the stored sign-in could not be read.
inline QString storedSignInUnreadable() {
    return QStringLiteral("无法读取保存的登录信息（%1），请重新登录");
}

// Promises that the sign-in still happens by itself once the store answers, so it fits only while
// that read is pending. It also invites signing in by hand, so both ways must stay open while it
// shows.
inline QString credentialStoreSlow() {
    return QStringLiteral("系统凭据存储还没有应答：读出保存的登录后会自动登录，也可以现在重新登录");
}

inline QString restoringSignIn() {
    return QStringLiteral("正在恢复登录…");
}

// %1 takes the reason. The current sign-in stands; only the next start has to ask again.
inline QString signInNotRemembered() {
    return QStringLiteral("登录状态无法保存到系统凭据存储（%1），下次启动需要重新登录");
}

inline QString signedIn() {
    return QStringLiteral("登录成功");
}

inline QString signInFailed() {
    return QStringLiteral("登录失败");
}

inline QString maintenanceTitle() {
    return QStringLiteral("系统维护中");
}

inline QString maintenanceMessage() {
    return QStringLiteral("服务正在维护，请稍后再来。给您带来不便，敬请谅解。");
}

inline QString paymentStartFailed() {
    return QStringLiteral("发起支付失败，请重试");
}

inline QString paymentQrRefreshFailed() {
    return QStringLiteral("刷新二维码失败");
}

// For an order that brought no QR code at all; paymentQrUnshowable covers a code that arrived but
// cannot be displayed.
inline QString paymentQrMissing() {
    return QStringLiteral("未获取到支付二维码，请重试或联系客服");
}

inline QString paymentQrUnshowable() {
    return QStringLiteral("支付二维码无法显示，请刷新二维码或联系客服");
}

inline QString paymentAmountWrong() {
    return QStringLiteral("订单金额异常，请联系客服");
}

// %1 is the lowest amount in yuan. The example 59.9 → 60 is fixed wording, so it must change
// together with the rounding rule.
inline QString customAmountHint() {
    return QStringLiteral("金额四舍五入取整（如 59.9 → 60），最低 %1 元");
}

inline QString customAmountTooHigh() {
    return QStringLiteral("单次最多充值 %1 元");
}

// %1 is the minimum and %2 the amount after rounding. Chained arg calls fill the lowest number
// first, so .arg(10).arg(5) reads "最低充值 10 元（当前取整后为 5 元）"; swapping them reverses the meaning.
inline QString customAmountTooLow() {
    return QStringLiteral("最低充值 %1 元（当前取整后为 %2 元）");
}

// The ".00" is literal, so %1 must be a whole number of yuan: 60 gives "¥60.00", but 59.9 would
// give "¥59.9.00". %2 is the number of points credited.
inline QString customAmountSummary() {
    return QStringLiteral("实付 ¥%1.00，到账 %2 积分");
}

inline QString paymentTitle() {
    return QStringLiteral("微信扫码支付");
}

inline QString paymentSubtitle() {
    return QStringLiteral("会员开通 · 积分充值");
}

inline QString pointsAmount() {
    return QStringLiteral("%1 积分");
}

inline QString bonusIncluded() {
    return QStringLiteral("含赠送 %1");
}

// Needs whole yuan for the same reason as customAmountSummary: the decimals are part of the text.
inline QString payCustomAmount() {
    return QStringLiteral("微信支付 ¥%1.00");
}

inline QString enterValidAmount() {
    return QStringLiteral("请输入有效金额");
}

// Ends in a space because the price is appended; payPrefix does the same without naming WeChat.
inline QString payPackagePrefix() {
    return QStringLiteral("微信支付 ");
}

inline QString choosePackage() {
    return QStringLiteral("请选择套餐");
}

inline QString payPrefix() {
    return QStringLiteral("支付 ");
}

// Begins with a full-width comma, so it continues a sentence and cannot stand alone. %1 goes
// between the quotation marks.
inline QString opensMembership() {
    return QStringLiteral("，开通「%1」");
}

// Another continuation with a leading comma; %1 is the number of points.
inline QString creditsPoints() {
    return QStringLiteral("，到账 %1 积分");
}

inline QString packagesLoadFailed() {
    return QStringLiteral("加载充值套餐失败");
}

inline QString membershipAlreadyHigher() {
    return QStringLiteral("您当前已是更高等级会员，无法重复购买「%1」。");
}

inline QString membershipOpened() {
    return QStringLiteral("会员开通成功 🎉");
}

inline QString rechargeSucceeded() {
    return QStringLiteral("充值成功，积分已到账 🎉");
}

inline QString enterUserName() {
    return QStringLiteral("请输入用户名");
}

// States the rule in full: 3 to 20 letters, digits or underscores. A change to the user name check
// needs the same change here.
inline QString userNameRule() {
    return QStringLiteral("用户名为3-20位字母、数字或下划线");
}

inline QString enterPassword() {
    return QStringLiteral("请输入密码");
}

// The minimum of 6 is written into the text, not passed in, so it must follow the password check.
inline QString passwordTooShort() {
    return QStringLiteral("密码至少6位");
}

inline QString enterPasswordAgain() {
    return QStringLiteral("请再次输入密码");
}

inline QString passwordsDiffer() {
    return QStringLiteral("两次密码不一致");
}

inline QString registered() {
    return QStringLiteral("注册成功");
}

inline QString registerFailed() {
    return QStringLiteral("注册失败");
}

inline QString devUiTitle() {
    return QStringLiteral("界面组件");
}

inline QString notFoundTitle() {
    return QStringLiteral("页面不存在");
}

inline QString avatarUploadFailed() {
    return QStringLiteral("头像上传失败");
}

inline QString notSignedIn() {
    return QStringLiteral("未登录");
}

inline QString nicknameEmpty() {
    return QStringLiteral("昵称不能为空");
}

inline QString nicknameUpdateFailed() {
    return QStringLiteral("更新昵称失败");
}

inline QString nicknameUpdated() {
    return QStringLiteral("昵称已更新");
}

inline QString avatarFileMissing() {
    return QStringLiteral("找不到所选的图片文件");
}

// The unit is in the text, so %1 takes megabytes; a limit held in bytes has to be divided first.
inline QString avatarTooLarge() {
    return QStringLiteral("头像图片不能超过 %1 MB");
}

// Names PNG, JPEG and WebP, so the list must match the formats the avatar check accepts.
inline QString avatarNotAPicture() {
    return QStringLiteral("所选文件不是可用的图片，请选择 PNG、JPEG 或 WebP 图片");
}

inline QString avatarDimensionsTooLarge() {
    return QStringLiteral("图片尺寸过大，请换一张");
}

inline QString avatarUnreadable() {
    return QStringLiteral("图片无法读取，请换一张");
}

inline QString avatarUpdated() {
    return QStringLiteral("头像已更新");
}

inline QString uidCopied() {
    return QStringLiteral("已复制 UID");
}

inline QString wechatSignInQr() {
    return QStringLiteral("微信登录二维码");
}

inline QString wechatLinkQr() {
    return QStringLiteral("微信关联二维码");
}

// Shown between scanning and confirming: the user still has to approve in WeChat, so this is no
// success message. wechatScannedLink is its twin for linking and differs only in the final words.
inline QString wechatScannedSignIn() {
    return QStringLiteral("已扫码，请在微信中点击「确认授权」完成登录");
}

inline QString wechatScannedLink() {
    return QStringLiteral("已扫码，请在微信中点击「确认授权」完成关联");
}

inline QString wechatScanSignIn() {
    return QStringLiteral("请用微信扫一扫上方二维码");
}

inline QString wechatScanLink() {
    return QStringLiteral("用微信扫一扫，把微信关联到当前账号");
}

inline QString wechatHintSignIn() {
    return QStringLiteral("扫码后按公众号提示点击「确认授权」即可登录");
}

inline QString wechatHintLink() {
    return QStringLiteral("扫码后按公众号提示点击「确认授权」即可");
}

inline QString qrFetchFailed() {
    return QStringLiteral("获取二维码失败");
}

inline QString wechatLinked() {
    return QStringLiteral("微信关联成功");
}

// Says the code is no longer valid without giving a cause, whereas qrExpiredLabel says its time
// has run out.
inline QString qrExpired() {
    return QStringLiteral("二维码已失效");
}

inline QString serviceUnreachable() {
    return QStringLiteral("无法连接到服务，请检查网络或稍后重试");
}

inline QString serviceClosedConnection() {
    return QStringLiteral("服务中断了连接，请稍后重试");
}

inline QString serviceHostNotFound() {
    return QStringLiteral("找不到服务地址，请检查网络");
}

inline QString serviceTimedOut() {
    return QStringLiteral("服务长时间没有响应，请稍后重试");
}

inline QString serviceCertificateInvalid() {
    return QStringLiteral("安全连接失败：服务的证书无效");
}

inline QString networkDown() {
    return QStringLiteral("网络已断开，请检查网络");
}

inline QString serviceBadRedirect() {
    return QStringLiteral("服务返回了无效的跳转");
}

// The general wording for a network failure that none of the specific texts above describes; %1
// takes the detail.
inline QString networkRequestFailed() {
    return QStringLiteral("网络请求失败（%1）");
}

// %1 is the limit in megabytes. The text says receiving has already stopped, so it is true only
// after the transfer is ended.
inline QString answerTooLarge() {
    return QStringLiteral("服务返回的内容过大（超过 %1 MB），已停止接收");
}

inline QString requestFailed() {
    return QStringLiteral("请求失败");
}

// %1 follows the colon and takes the parser's explanation.
inline QString answerUnreadable() {
    return QStringLiteral("服务返回的内容无法解析：%1");
}

// %1 is the HTTP status number, as in "下载失败（HTTP 404）".
inline QString downloadFailedStatus() {
    return QStringLiteral("下载失败（HTTP %1）");
}

// Unlike answerUnreadable, this is for content that could be parsed but lacks data that is needed.
inline QString answerIncomplete() {
    return QStringLiteral("服务返回的数据不完整");
}

inline QString alreadyLatestVersion() {
    return QStringLiteral("已是最新版本");
}

inline QString updateCheckFailed() {
    return QStringLiteral("检查更新失败");
}

inline QString updateDownloadFailed() {
    return QStringLiteral("更新下载失败");
}

inline QString restartFailedManually() {
    return QStringLiteral("重启失败，请手动重启应用");
}

// Labels that several views show.
inline QString qrExpiredLabel() {
    return QStringLiteral("二维码已过期");
}

inline QString appName() {
    return QStringLiteral("云雀工坊");
}

inline QString linkWechat() {
    return QStringLiteral("关联微信");
}

inline QString refreshQr() {
    return QStringLiteral("刷新二维码");
}

inline QString password() {
    return QStringLiteral("密码");
}

inline QString navigation() {
    return QStringLiteral("导航");
}

inline QString recentLog() {
    return QStringLiteral("最近流水");
}

inline QString signUp() {
    return QStringLiteral("注册");
}

inline QString userCenter() {
    return QStringLiteral("用户中心");
}

inline QString userName() {
    return QStringLiteral("用户名");
}

inline QString signIn() {
    return QStringLiteral("登录");
}

// The bare word for labels; pointsAmount is the form that carries a number.
inline QString points() {
    return QStringLiteral("积分");
}

inline QString backHome() {
    return QStringLiteral("返回首页");
}

} // namespace AppTexts
