/*
 * Composes a templated Chinese reply to a chat history and cuts finished text into stream pieces.
 * write() first reduces the messages to a Reading, then adds a line for the greeting, the system
 * text if there is one, the request and each picture. It uses no clock, random source or stored
 * state. pieces() takes text from any source and does not depend on write().
 */
#include "ChatAnswer.h"

#include "PicturePainter.h"

#include <QJsonObject>

namespace {

constexpr qsizetype kQuotedSystem = 60;
constexpr qsizetype kQuotedRequest = 200;

// Line breaks and runs of spaces shrink to one space before measuring, so a quote stays on one
// line of the answer. The ellipsis comes on top of the limit: 70 characters clipped to 60 come
// back as 61.
QString clipped(const QString &text, qsizetype length) {
    const QString simple = text.simplified();
    return simple.size() > length ? simple.left(length) + QStringLiteral("…") : simple;
}

struct Reading {
    QString system;
    QString request;
    QStringList pictureUrls;
};

// The text of a message's content, and its pictures added to `pictures`.
QString contentText(const QJsonValue &content, QStringList *pictures) {
    // Content is plain text or an array of typed parts. Parts of other types are skipped, and a
    // value that is neither yields an empty array and so empty text.
    if (content.isString())
        return content.toString();
    QStringList texts;
    for (const QJsonValue value : content.toArray()) {
        const QJsonObject part = value.toObject();
        const QString type = part.value(QLatin1String("type")).toString();
        if (type == QLatin1String("text"))
            texts.append(part.value(QLatin1String("text")).toString());
        else if (type == QLatin1String("image_url"))
            pictures->append(part.value(QLatin1String("image_url"))
                                 .toObject()
                                 .value(QLatin1String("url"))
                                 .toString());
    }
    return texts.join(QLatin1Char('\n'));
}

// A later message replaces the text of an earlier one with the same role, so the last system and
// last user message count, while pictures add up over all messages whatever their role.
Reading read(const QJsonArray &messages) {
    Reading reading;
    for (const QJsonValue value : messages) {
        const QJsonObject message = value.toObject();
        const QString role = message.value(QLatin1String("role")).toString();
        const QString text =
            contentText(message.value(QLatin1String("content")), &reading.pictureUrls);
        if (role == QLatin1String("system"))
            reading.system = text;
        else if (role == QLatin1String("user"))
            reading.request = text;
    }
    return reading;
}

QString describePicture(int number, const QString &address) {
    if (address.startsWith(QLatin1String("http://")) ||
        address.startsWith(QLatin1String("https://")))
        return QStringLiteral("图片 %1 是网络地址，这里只读取随消息附上的图片。").arg(number);
    const Result<QByteArray> bytes = PicturePainter::dataUrlBytes(address);
    // A failed first step passes its error on, so the single check below covers both an unreadable
    // address and undecodable bytes.
    const Result<QImage> picture =
        bytes.ok() ? PicturePainter::decode(bytes.value()) : Result<QImage>::failure(bytes.error());
    if (!picture.ok())
        return QStringLiteral("图片 %1 无法读取（%2）。").arg(number).arg(picture.error());
    const QImage &image = picture.value();
    return QStringLiteral("图片 %1：%2×%3 像素，主要颜色为%4。")
        .arg(number)
        .arg(image.width())
        .arg(image.height())
        .arg(PicturePainter::colourWords(image));
}

// The ASCII test is needed because isLetterOrNumber() is also true for Chinese characters, which
// have to stream one by one.
bool isWordCharacter(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('\'') ||
                                 c == QLatin1Char('-') || c == QLatin1Char('_'));
}

} // namespace

QString ChatAnswer::write(const QString &model, const QJsonArray &messages) {
    const Reading reading = read(messages);
    QStringList lines;
    lines.append(QStringLiteral("你好！我是云雀工坊本地服务中的 %1。").arg(model));
    if (!reading.system.trimmed().isEmpty())
        lines.append(QStringLiteral("我会遵循这条设定：「%1」。")
                         .arg(clipped(reading.system, kQuotedSystem)));
    // The count is taken from the trimmed text before clipping, in UTF-16 units, so it can exceed
    // the length of the quote.
    if (reading.request.trimmed().isEmpty())
        lines.append(QStringLiteral("你这次没有写文字。"));
    else
        lines.append(QStringLiteral("你的请求是：「%1」，共 %2 个字符。")
                         .arg(clipped(reading.request, kQuotedRequest))
                         .arg(reading.request.trimmed().size()));
    for (int i = 0; i < reading.pictureUrls.size(); ++i)
        lines.append(describePicture(i + 1, reading.pictureUrls.at(i)));
    lines.append(QStringLiteral("这是一段示例回答：同样的消息总会得到同样的回答。"));
    return lines.join(QLatin1Char('\n'));
}

QStringList ChatAnswer::pieces(const QString &text) {
    QStringList result;
    qsizetype i = 0;
    while (i < text.size()) {
        // At least one unit is taken per pass, so the loop ends. "Hi 你好" gives "Hi ", "你" and "好".
        qsizetype end = i + 1;
        if (isWordCharacter(text.at(i))) {
            while (end < text.size() && isWordCharacter(text.at(end)))
                ++end;
            while (end < text.size() && text.at(end) == QLatin1Char(' '))
                ++end;
        } else if (text.at(i).isHighSurrogate() && end < text.size()) {
            // Both halves of a surrogate pair must share a piece, since neither converts to UTF-8
            // alone.
            ++end;
        }
        result.append(text.mid(i, end - i));
        i = end;
    }
    return result;
}
