#pragma once
// Qt's own texts (the edit fields' context menus, the file dialog, the
// standard buttons) in the station's language, Russian.

class QCoreApplication;

namespace orbita::forms::qt {

// Loads Qt's Russian translation (qtbase_ru) from Qt's translations folder
// into the application. False when it is not installed (Qt's texts then
// stay in English; the reason goes to the log).
bool installQtTranslation(QCoreApplication &app);

}  // namespace orbita::forms::qt
