#pragma once
// What the windows need of the desktop beyond showing themselves: the
// open-file dialog, the beep, the help viewer and ending the program. Each is
// a small interface with one process-wide instance, installed by the program
// (the Qt ones are in forms/qt/qt_services.h) or by a test (the headless ones
// below, which record what was asked and answer as the test says).

#include "common/service.h"
#include "forms/types.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace orbita::forms {

// The process-wide instance of a desktop service T; current() throws
// FormsError while none has been installed.
template <class T>
class Service : public common::Service<T> {
public:
    static T &fallback()
    {
        throw FormsError(QStringLiteral("no %1 has been installed").arg(QString::fromLatin1(T::ServiceName)));
    }
};

using common::ScopedService;

// --- the open-file dialog ------------------------------------------------------

// One entry of a file filter: what the user reads and the patterns it stands for.
struct FileFilter {
    QString description;
    QStringList patterns;
    bool operator==(const FileFilter &) const = default;
};

// Splits a filter written the windows' way, description and pattern list
// in turn, each followed by "|" ("Журнал СБД(*.adm)|*.adm|"; the last "|"
// may be missing). Patterns within one entry are separated by ";". A
// description without its pattern list is dropped.
std::vector<FileFilter> parseFileFilter(const QString &filter);

struct OpenFileRequest {
    QString title;
    QString filter;      // written the windows' way, see parseFileFilter
    QString initialDir;  // "" for the dialog's own choice
    bool mustExist = true;
};

class FileDialog : public Service<FileDialog> {
public:
    static constexpr char ServiceName[] = "file dialog";
    virtual ~FileDialog();
    // The full path of the file chosen, or "" when the user cancelled.
    virtual QString getOpenFileName(const OpenFileRequest &request) = 0;
};

// Answers from a queue that the test fills; an empty queue is a cancel.
class HeadlessFileDialog final : public FileDialog {
public:
    void answer(const QString &path) { answers_.push_back(path); }
    void answerCancel() { answers_.push_back(QString()); }
    QString getOpenFileName(const OpenFileRequest &request) override;
    // Every request, in order.
    const std::vector<OpenFileRequest> &requests() const { return requests_; }

private:
    std::deque<QString> answers_;
    std::vector<OpenFileRequest> requests_;
};

// --- the beep ------------------------------------------------------------------------

class Beeper : public Service<Beeper> {
public:
    static constexpr char ServiceName[] = "beeper";
    virtual ~Beeper();
    virtual void beep() = 0;
};

class HeadlessBeeper final : public Beeper {
public:
    void beep() override { ++count_; }
    int count() const { return count_; }

private:
    int count_ = 0;
};

// --- the help viewer -------------------------------------------------------------

// Where a help file opens: at its contents (the help topics).
enum class HelpCommand { Contents = 11 };

class HelpViewer : public Service<HelpViewer> {
public:
    static constexpr char ServiceName[] = "help viewer";
    virtual ~HelpViewer();
    // Shows a help file (an HTML page); false when it cannot be shown.
    virtual bool showHelp(const QString &filePath, HelpCommand command) = 0;
};

class HeadlessHelpViewer final : public HelpViewer {
public:
    struct Opened {
        QString filePath;
        HelpCommand command;
    };
    bool showHelp(const QString &filePath, HelpCommand command) override;
    const std::vector<Opened> &opened() const { return opened_; }

private:
    std::vector<Opened> opened_;
};

// --- ending the program ------------------------------------------------------------

class Program : public Service<Program> {
public:
    static constexpr char ServiceName[] = "program";
    virtual ~Program();
    // Ends the program at once: every window being shown is unloaded, the
    // top one first, so that each modal showing returns; code that runs on
    // after a modal call asks ended() and stops.
    void end();
    bool ended() const { return ended_; }

protected:
    // What the platform adds to unloading the windows.
    virtual void endPlatform() {}

private:
    bool ended_ = false;
};

class HeadlessProgram final : public Program {
};

// Every headless service and their installation, for tests of windows.
class HeadlessServices {
public:
    HeadlessServices();
    ~HeadlessServices();
    HeadlessServices(const HeadlessServices &) = delete;
    HeadlessServices &operator=(const HeadlessServices &) = delete;

    HeadlessFileDialog fileDialog;
    HeadlessBeeper beeper;
    HeadlessHelpViewer helpViewer;
    HeadlessProgram program;

private:
    FileDialog *previousDialog_;
    Beeper *previousBeeper_;
    HelpViewer *previousHelp_;
    Program *previousProgram_;
};

}  // namespace orbita::forms
