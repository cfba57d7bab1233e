/*
 * Turns a task's status, counts and kind into row text and a progress fraction; a status it does
 * not recognise reads as a failure and an unknown kind as a picture.
 */
#include "TaskRowTexts.h"

#include <algorithm>

QString TaskRowTexts::statusLine(const QString &status, const QString &error, int completed,
                                 int total) {
    // The count is held within the total, so 5 of 4 reads 4/4.
    if (status == QLatin1String("running"))
        return total > 1
                   ? QStringLiteral("生成中 %1/%2").arg(std::clamp(completed, 0, total)).arg(total)
                   : QStringLiteral("生成中…");
    if (status == QLatin1String("success"))
        return QStringLiteral("已完成");
    // A blank error gives the general text; any other is shown untrimmed.
    return error.trimmed().isEmpty() ? QStringLiteral("生成失败") : error;
}

bool TaskRowTexts::showsProgress(const QString &status, int total) {
    return status == QLatin1String("running") && total > 1;
}

double TaskRowTexts::progress(int completed, int total) {
    // A total of 0 gives 0 instead of a division by zero.
    return total > 0 ? std::clamp(double(completed) / total, 0.0, 1.0) : 0.0;
}

QString TaskRowTexts::kindLabel(const QString &kind) {
    if (kind == QLatin1String("video"))
        return QStringLiteral("视频");
    if (kind == QLatin1String("text"))
        return QStringLiteral("文本");
    return QStringLiteral("图片");
}
