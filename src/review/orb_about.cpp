/*
 * Builds the about window and answers its one button. The constructor creates the controls, places
 * them from the window's inner size and keeps pointers and arrays to them, which the header's
 * accessors hand out. The window title and the version number are filled in only in onLoad, so
 * until the window is loaded the number label is empty.
 */
#include "review/orb_about.h"

#include "common/pictures.h"

namespace orbita::review {

using namespace forms;

namespace {

constexpr Color DarkBlue = rgb(0, 0, 128);
// Red sits in the low byte, so 0xC0 there means red 192 with green and blue 0.
constexpr Color WarningRed = 0x0000C0;  // &H000000C0&

Label &addVersionLabel(Form &form, int index, double left)
{
    auto &label = form.add<Label>(QStringLiteral("lblVersion"), index);
    label.setBackStyle(BackStyle::Transparent);
    label.setForeColor(DarkBlue);
    label.setFont(Font{QStringLiteral("Garamond"), 12, true});
    label.setAutoSize(true);
    label.move(left, 480);
    return label;
}

}  // namespace

QString ORB_About::versionText(int major, int minor, int revision)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString ORB_About::programVersion()
{
    return versionText(ORBITA_VERSION_MAJOR, ORBITA_VERSION_MINOR, ORBITA_VERSION_PATCH);
}

QString ORB_About::disclaimerText()
{
    return QStringLiteral("Данная программа защищена законами об авторских правах. Незаконное "
                          "воспроизведение или распространение данной программы или любой ее части "
                          "влечет гражданскую и уголовную ответственность.");
}

ORB_About::ORB_About() : Form(QStringLiteral("ORB_About"))
{
    setBorderStyle(BorderStyle::FixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setShowInTaskbar(false);
    setStartUpPosition(StartUpPosition::CenterScreen);
    setBackColor(colors::White);
    move(0, 0, 6240, 3756);
    // Read after the border style and the size are set, because the rules, the warning text and
    // the OK button are all placed from this width.
    const double inner = scaleWidth();

    emblem_ = &add<Image>(QStringLiteral("Image1"));
    auto &emblem = *emblem_;
    emblem.setStretch(true);
    emblem.move(240, 240, 960, 960);
    const common::Picture picture = common::emblemPicture();
    emblem.setPicture(picture.bytes, picture.size);

    Label &caption = addVersionLabel(*this, VersionCaption, 1440);
    caption.setCaption(QStringLiteral("Версия:"));
    versionLabels_.set(VersionCaption, caption);
    // The caption's text has to be set before this line: the label sizes itself to its text, and
    // the number starts 120 to the right of its right edge.
    versionLabels_.set(VersionNumber, addVersionLabel(*this, VersionNumber, caption.right() + 120));

    for (const int i : {DarkRule, LightRule}) {
        auto &rule = add<Shape>(QStringLiteral("Line1"), i);
        rules_.set(i, rule);
        rule.setBorderStyle(0);
        rule.setBackStyle(BackStyle::Opaque);
        rule.setBackColor(i == DarkRule ? rgb(128, 128, 128) : rgb(192, 192, 192));
        // The dark rule lies at 1560 and the light one at 1575, directly below it, so the two
        // 15-high strips read as one engraved line. The width leaves 120 free on both sides.
        rule.move(120, 1560 + i * 15, inner - 240, 15);
    }

    auto &warning = add<Label>(QStringLiteral("lblDisclaimer"), DisclaimerCaption);
    disclaimers_.set(DisclaimerCaption, warning);
    warning.setBackStyle(BackStyle::Transparent);
    warning.setForeColor(WarningRed);
    warning.setAutoSize(true);
    warning.move(240, 1710);
    warning.setCaption(QStringLiteral("Предупреждение: "));

    auto &text = add<Label>(QStringLiteral("lblDisclaimer"), DisclaimerText);
    disclaimers_.set(DisclaimerText, text);
    text.setBackStyle(BackStyle::Transparent);
    text.setFont(Font{QStringLiteral("MS Sans Serif"), 7.8});
    text.setWordWrap(true);
    // The box is fixed at 660 high and wraps within the inner width less 240 on each side, so a
    // longer text needs more height here.
    text.move(240, 1980, inner - 480, 660);
    text.setCaption(disclaimerText());

    cmdOK_ = &add<Button>(QStringLiteral("cmdOK"));
    auto &ok = *cmdOK_;
    ok.setCaption(QStringLiteral("OK"));
    // Placed from the bottom right corner, 240 away from both edges.
    ok.move(inner - 240 - 1215, scaleHeight() - 240 - 375, 1215, 375);
    setDefaultButton(&ok);
    setCancelButton(&ok);
}

void ORB_About::onLoad()
{
    setCaption(QStringLiteral("Об Орбите ОРБ_ТЕСТ"));
    // The caption label beside it keeps its place, since only the number's text changes here.
    versionLabel(VersionNumber).setCaption(programVersion());
}

void ORB_About::onClick(Control &c)
{
    if (&c == cmdOK_)
        unload();
}

}  // namespace orbita::review
