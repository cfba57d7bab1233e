/*
 * Gathers three embedded PNG files into one icon, letting Qt choose by requested size.
 */
#include "AppIcon.h"

QIcon appIcon() {
    QIcon icon;
    for (const char *file : {":/icons/32x32.png", ":/icons/128x128.png", ":/icons/128x128@2x.png"})
        icon.addFile(QString::fromLatin1(file));
    return icon;
}
