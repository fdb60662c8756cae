/*
 * Starts the program: names it and sets its icon, installs Qt's own Japanese translations for the
 * standard dialogs, sets the Fusion style and then tries the named visual style, and shows the
 * main window with the command-line arguments before running the event loop.
 */
#include "U_TolvaneMain.h"
#include "VisualStyle.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora.svg")));

    // Every text the editor shows is Japanese, the standard dialogs' buttons included.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    TrySetStyle(QStringLiteral("Smokey Quartz Kamri"));

    // mid(1) drops argument 0, the program path, so the window receives only the arguments that
    // follow it.
    TF_tvMain F_tvMain(app.arguments().mid(1));
    F_tvMain.show();
    return app.exec();
}
