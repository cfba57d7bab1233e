/*
 * Defines, once for the program, the category the header declares.
 */
#include "GenerationLog.h"

Q_LOGGING_CATEGORY(lcGeneration, "yunque.generation")
