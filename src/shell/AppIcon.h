#pragma once

#include <QIcon>

// The program's icon (window, tray) from the embedded PNGs under qrc:/icons/.
QIcon appIcon();
