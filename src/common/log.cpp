#include "common/log.h"

namespace orbita {

Q_LOGGING_CATEGORY(lcStartup, "orbita.startup")
Q_LOGGING_CATEGORY(lcLibrary, "orbita.library")
Q_LOGGING_CATEGORY(lcDb, "orbita.db")
Q_LOGGING_CATEGORY(lcSettings, "orbita.settings")
Q_LOGGING_CATEGORY(lcRegistration, "orbita.registration")
Q_LOGGING_CATEGORY(lcWindows, "orbita.windows")
Q_LOGGING_CATEGORY(lcAdmin, "orbita.admin")
Q_LOGGING_CATEGORY(lcKiosk, "orbita.kiosk")

}  // namespace orbita
