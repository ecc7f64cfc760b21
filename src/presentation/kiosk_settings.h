#pragma once
// The settings file "kiosk" (looked up like the other settings files): how
// the station keeps the examinee in the test. One setting a line,
// "name=value", blanks around either ignored, "#" starting a comment line:
//
//   grab=on    the run holds the keyboard and pointer (the default)
//   grab=off   it does not (a teacher's machine)
//
// A line that says nothing the station knows is logged (orbita.settings)
// and passed over; the default stands then.

#include <QString>

namespace orbita::presentation {

struct KioskSettings {
    bool grab = true;
    bool operator==(const KioskSettings &) const = default;
};

// The settings of a file's text; `path` names it in the log lines.
KioskSettings parseKioskSettings(const QString &text, const QString &path);
// The settings of the "kiosk" file found, or the defaults without one.
KioskSettings readKioskSettings();

}  // namespace orbita::presentation
