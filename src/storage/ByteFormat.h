#pragma once

#include <QString>

// "1.5 KB", "10 KB", "500 B": a byte count for people (formatBytes). Empty text unless the
// count is a finite number above 0.
QString formatBytes(double bytes);
