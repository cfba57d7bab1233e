#pragma once

#include "Result.h"

#include <QString>

// Opens web, mail and phone links in the system's default handler; nothing else.
class LinkOpener {
public:
    static bool isOpenable(const QString &address);
    Result<void> open(const QString &address) const;
};
