#pragma once
// The about window ORB_About: the program's emblem, its version and a legal
// warning. The main window shows it modally from its picture ImgFon(2) and
// releases it when it has closed; OK, Enter and Esc close it.
//
// Controls: Image1 (the emblem), lblVersion(4) "Версия:", lblVersion(0) the
// version, Line1(0) and Line1(1) (two rules), lblDisclaimer(0)
// "Предупреждение: ", lblDisclaimer(1) the warning, cmdOK "OK" (default and
// cancel button).

#include "forms/control_array.h"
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

    // The labels lblVersion(i) and lblDisclaimer(i), the rules Line1(i).
    enum VersionLabel { VersionNumber = 0, VersionCaption = 4 };
    enum DisclaimerLabel { DisclaimerCaption = 0, DisclaimerText = 1 };
    enum Rule { DarkRule = 0, LightRule = 1 };

    // The controls, made once in the constructor.
    forms::Image &emblem() const { return *emblem_; }                                   // Image1
    forms::Label &versionLabel(VersionLabel l) const { return versionLabels_[l]; }      // lblVersion(l)
    forms::Shape &rule(Rule r) const { return rules_[r]; }                              // Line1(r)
    forms::Label &disclaimer(DisclaimerLabel l) const { return disclaimers_[l]; }       // lblDisclaimer(l)
    forms::Button &cmdOK() const { return *cmdOK_; }                                    // cmdOK

protected:
    void onLoad() override;
    void onClick(forms::Control &c) override;

private:
    forms::Image *emblem_ = nullptr;
    forms::ControlArray<forms::Label, VersionCaption + 1> versionLabels_;
    forms::ControlArray<forms::Shape, LightRule + 1> rules_;
    forms::ControlArray<forms::Label, DisclaimerText + 1> disclaimers_;
    forms::Button *cmdOK_ = nullptr;
};

}  // namespace orbita::review
