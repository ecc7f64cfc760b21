/*
 * Gives each category declared in the header its one definition, as a second would clash at link
 * time; QtInfoMsg is the lowest level enabled until filter rules change it.
 */
#include "common/log.h"

namespace orbita {

Q_LOGGING_CATEGORY(lcStartup, "orbita.startup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLibrary, "orbita.library", QtInfoMsg)
Q_LOGGING_CATEGORY(lcItems, "orbita.items", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "orbita.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "orbita.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRegistration, "orbita.registration", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindows, "orbita.windows", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAdmin, "orbita.admin", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKiosk, "orbita.kiosk", QtInfoMsg)

}  // namespace orbita
