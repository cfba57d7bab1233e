/*
 * Builds and reads the text of an autostart entry without touching the disk: compose() fills a
 * fixed template with the name and the path quoted by execLine(), and isEnabled() scans such a
 * text for the keys that switch it off.
 */
#include "XdgAutostartEntry.h"

#include <QList>

namespace XdgAutostartEntry {

QString execLine(const QString &executablePath) {
    // Inside a quoted Exec argument ", `, $ and \ take a backslash; the desktop-file string
    // escaping then doubles every backslash, and % must be doubled for field codes.
    QString quoted;
    for (const QChar c : executablePath) {
        // The prefix goes before the character appended below: $ gets two backslashes, a backslash
        // gets three and so ends as four, and 100% becomes 100%%.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray compose(const QString &name, const QString &executablePath) {
    // One arg() call fills both markers in a single pass, so a %2 within the name is not replaced.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(name, execLine(executablePath))
        .toUtf8();
}

// Without a switch-off key the answer is true, even for empty text. Values match in either case,
// keys only as written.
bool isEnabled(const QByteArray &desktopFile) {
    bool inMainGroup = false;
    for (const QByteArray &rawLine : desktopFile.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed().toLower();
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    return true;
}

} // namespace XdgAutostartEntry
