/*
 * Gives Qt the application's identity, parses arguments and environment into options, and hands
 * them to the shell, whose run() result becomes the exit code.
 */
#include "AppIdentity.h"
#include "FreeMemory.h"
#include "LaunchOptions.h"
#include "ShellApplication.h"
#include "StartTrace.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// A statically linked QML plugin needs this reference, or the linker can drop it and its import
// fails at run time.
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_StoragePlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

int main(int argc, char *argv[]) {
    StartTrace::mark("main");
    FreeMemory::configure();
    QApplication app(argc, argv);
    StartTrace::mark("application");
    QApplication::setApplicationName(AppIdentity::identifier());
    QApplication::setApplicationDisplayName(AppIdentity::productName());
    QApplication::setApplicationVersion(AppIdentity::version());
    QApplication::setDesktopFileName(AppIdentity::identifier());

    // Needs the QApplication above, which has already taken out the options Qt handles itself.
    auto options =
        LaunchOptions::parse(QApplication::arguments(), QProcessEnvironment::systemEnvironment());
    if (!options.ok()) {
        std::fprintf(stderr, "云雀工坊: %s\n", options.error().toLocal8Bit().constData());
        return 2;
    }
    // Declared after app, so it is destroyed while the QApplication still exists.
    ShellApplication shell(options.takeValue());
    return shell.run();
}
