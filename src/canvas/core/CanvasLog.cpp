/*
 * Defines the lcCanvas logging category that the header declares for other code.
 */
#include "CanvasLog.h"

Q_LOGGING_CATEGORY(lcCanvas, "yunque.canvas")
