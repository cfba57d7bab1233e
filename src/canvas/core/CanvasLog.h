#pragma once

#include <QLoggingCategory>

// The canvas module's log ("yunque.canvas"): causes behind the texts the user sees.
Q_DECLARE_LOGGING_CATEGORY(lcCanvas)
