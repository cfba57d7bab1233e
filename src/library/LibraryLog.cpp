/*
 * Defines the logging category once for all users of its declaration.
 */
#include "LibraryLog.h"

Q_LOGGING_CATEGORY(lcLibrary, "yunque.library")
