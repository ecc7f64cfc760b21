#pragma once
// The about window ORB_About: the program's emblem, its version and a legal
// warning. The main window shows it modally from its picture ImgFon(2) and
// releases it when it has closed; OK, Enter and Esc close it.
//
// Controls: Image1 (the emblem), lblVersion(4) "Версия:", lblVersion(0) the
// version, Line1(0) and Line1(1) (two rules), lblDisclaimer(0)
// "Предупреждение: ", lblDisclaimer(1) the warning, cmdOK "OK" (default and
// cancel button).

#include "forms/form.h"

#include <QString>

namespace orbita::review {

class ORB_About : public forms::Form {
public:
    ORB_About();

    // major.minor.revision, each as a decimal number ("2.0.5").
    static QString versionText(int major, int minor, int revision);
    // The version of this build.
    static QString programVersion();
    static QString disclaimerText();

protected:
    void onLoad() override;
    void onClick(forms::Control &c) override;
};

}  // namespace orbita::review
