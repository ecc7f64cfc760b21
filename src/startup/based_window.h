#pragma once
// The start-up window BasedWindow: the first window of the program and the
// last one to close. It finds the journal through the launch file (asking
// for it on the first run), lists the journal's entries in ComboJur, checks
// the password of the chosen entry and runs the main window modally for
// that system database (OpenSDB); when the main window closes the login is
// torn down and the window comes back for the next one. Unloading it ends
// the program.
//
// Controls: lblJournal "Журнал:", ComboJur (the journal box, item data = the
// entry's number), lblPassword "Пароль:", txtPassword (password character
// "*"), cmdOK "OK" (default button), cmdCancel "Cancel" (cancel button),
// Image1 (the emblem, tool tip "Здесь щелкните мышью", no action). The
// common dialog OpenLog is the file dialog of forms/services.h.

#include "db/database.h"
#include "forms/form.h"
#include "startup/journal.h"
#include "startup/login_failure.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orbita::startup {

// Told right after a login has opened its system database, before the main
// window is shown (the station registers the runs its outbox keeps for
// that database). The program's wiring gives one to the login window.
class SystemDatabaseObserver {
public:
    virtual ~SystemDatabaseObserver();
    virtual void systemDatabaseOpened(db::Connection &systemDatabase) = 0;
};

class BasedWindow : public forms::Form {
public:
    // Makes the main window of a login afresh (the window is released when
    // it has closed). Empty: a login opens the system database and closes
    // it again at once.
    using MainWindowFactory = std::function<std::unique_ptr<forms::Form>()>;

    struct Options {
        // The journal to list instead of the one in the launch file; the
        // launch file is then neither read nor written.
        std::optional<QString> journal;
        // The launch file, read and written; empty: launchFilePath() is read
        // and launchFileWritePath() written.
        QString launchFile;
        // Told of each system database a login opens; none: nobody.
        SystemDatabaseObserver *observer = nullptr;
    };

    explicit BasedWindow(MainWindowFactory mainWindow = {});
    BasedWindow(MainWindowFactory mainWindow, Options options);

    // The journal list of the last OpenJurSDB (empty before load).
    const JournalList &journal() const { return journal_; }
    // The journal path that load found or asked for.
    const QString &journalPath() const { return journalPath_; }
    QString launchFile() const;

    // Asks for the journal when the path is empty (recording the answer in
    // the launch file unless a journal was given), then lists it in
    // ComboJur. False when the dialog was cancelled and the window unloaded.
    bool OpenJurSDB(QString &journalPath);
    // Opens the system database, runs the main window modally and tears the
    // login down when it has closed (or did not open). A system database
    // that does not open, or that fails the main window (its library header
    // unreadable at load), is told in a message box (loginFailureMessage)
    // and logged (orbita.startup); the login window then comes back.
    void OpenSDB(const QString &systemDatabasePath);

    // The program's exit code once the window has unloaded: 0, or
    // ExitFailure when it ended because the launch file or the journal could
    // not be read.
    static constexpr int ExitFailure = 1;
    int exitCode() const { return exitCode_; }

    // The controls, made once in the constructor.
    forms::Image &emblem() const { return *emblem_; }                   // Image1
    forms::Label &journalLabel() const { return *journalLabel_; }       // lblJournal
    forms::ComboBox &journalBox() const { return *journalBox_; }        // ComboJur
    forms::Label &passwordLabel() const { return *passwordLabel_; }     // lblPassword
    forms::TextBox &passwordBox() const { return *passwordBox_; }       // txtPassword
    forms::Button &cmdOK() const { return *okButton_; }                   // cmdOK
    forms::Button &cmdCancel() const { return *cancelButton_; }           // cmdCancel

    // Texts of the window.
    static QString launchFileMissingMessage();
    // The journal at that path cannot be opened or lists no entry.
    static QString journalUnreadableMessage(const QString &journalPath);
    static QString journalDialogTitle();
    static QString journalDialogFilter();

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload(bool &cancel) override;
    void onClick(forms::Control &c) override;

private:
    void okClicked();
    void endOnFailure(const QString &message, int style);
    forms::Image *emblem_ = nullptr;
    forms::Label *journalLabel_ = nullptr;
    forms::ComboBox *journalBox_ = nullptr;
    forms::Label *passwordLabel_ = nullptr;
    forms::TextBox *passwordBox_ = nullptr;
    forms::Button *okButton_ = nullptr;
    forms::Button *cancelButton_ = nullptr;
    MainWindowFactory mainWindow_;
    int exitCode_ = 0;
    Options options_;
    JournalList journal_;
    QString journalPath_;
};

}  // namespace orbita::startup
