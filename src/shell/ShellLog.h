#pragma once

#include <QLoggingCategory>

// The shell module's log ("yunque.shell"): causes behind the texts the user sees.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
