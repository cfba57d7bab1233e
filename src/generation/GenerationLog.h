#pragma once

#include <QLoggingCategory>

// The generation module's log ("yunque.generation"): causes behind the texts the user sees.
Q_DECLARE_LOGGING_CATEGORY(lcGeneration)
