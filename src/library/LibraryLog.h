#pragma once

#include <QLoggingCategory>

// The library module's log ("yunque.library"): causes behind the texts the user sees.
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)
