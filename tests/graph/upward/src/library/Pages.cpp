/*
 * Defines the resource address of a page as a plain string.
 */
#include "Canvas.h"
const char *page = "qrc:/Yunque/App/NotFoundPage.qml";
