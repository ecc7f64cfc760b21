#pragma once
// The desktop services of forms/services.h with Qt: QFileDialog for the
// open-file dialog, QApplication::beep, a help window with a QTextBrowser,
// and ending the program by unloading every window and closing every
// top-level widget.

#include "forms/services.h"

#include <QPointer>
#include <QStringList>
#include <QTextBrowser>

namespace orbita::forms::qt {

// A filter written the windows' way ("Журнал СБД(*.adm)|*.adm|") as Qt name
// filters ("Журнал СБД(*.adm)"): a description that already ends with its
// patterns in parentheses stays as it is, any other gets them appended.
QStringList qtNameFilters(const QString &filter);

class QtFileDialog final : public FileDialog {
public:
    QString getOpenFileName(const OpenFileRequest &request) override;
};

class QtBeeper final : public Beeper {
public:
    void beep() override;
};

// The help window: one top-level window with a QTextBrowser, shown over the
// active window (so that a modal window does not block it) and reused while
// it is open. Links inside the page are followed; links to other sites are
// not opened.
class QtHelpViewer final : public HelpViewer {
public:
    ~QtHelpViewer() override;
    // A missing or unreadable file: a warning box, false.
    bool showHelp(const QString &filePath, HelpCommand command) override;
    // The open help window's browser (nullptr when none is open).
    QTextBrowser *browser() const { return browser_; }

private:
    QPointer<QTextBrowser> browser_;
};

class QtProgram final : public Program {
protected:
    void endPlatform() override;
};

// The Qt services, installed for the lifetime of the object.
class QtServices {
public:
    QtServices();
    ~QtServices();
    QtServices(const QtServices &) = delete;
    QtServices &operator=(const QtServices &) = delete;

    QtFileDialog fileDialog;
    QtBeeper beeper;
    QtHelpViewer helpViewer;
    QtProgram program;

private:
    FileDialog *previousDialog_;
    Beeper *previousBeeper_;
    HelpViewer *previousHelp_;
    Program *previousProgram_;
};

}  // namespace orbita::forms::qt
