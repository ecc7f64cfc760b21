/*
 * Loads Qt's Russian texts into the application, or logs a warning and returns false when they
 * cannot be loaded.
 */
#include "forms/qt/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

namespace orbita::forms::qt {

namespace {

Q_LOGGING_CATEGORY(lcTranslation, "orbita.translation", QtInfoMsg)

}  // namespace

bool installQtTranslation(QCoreApplication &app)
{
    // The station speaks Russian whatever the desktop's language is.
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // QTranslator tries the full locale name first and then shorter ones, so qtbase_ru is found
    // for ru_RU.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        qCWarning(lcTranslation, "Qt's Russian translation (qtbase_ru.qm) is not in %s; Qt's own texts stay in English",
                  qPrintable(folder));
        // The application is its parent and would otherwise keep the useless object until exit.
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

}  // namespace orbita::forms::qt
