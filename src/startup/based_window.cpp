/*
 * Guides the user from the journal of system databases to a running main window and back. onLoad
 * settles the journal path and OpenJurSDB fills the combo box; an accepted password then hides
 * this window and OpenSDB opens the database, stores it in the station state and blocks while the
 * main window is up. A LoginTeardown object brings the login window back and ends the login on
 * each way out of OpenSDB. Failures before a login set the exit code and unload the window, while
 * a database failure during a login is reported and leaves the window ready for another try.
 */
#include "startup/based_window.h"

#include "common/log.h"
#include "common/pictures.h"
#include "db/database.h"
#include "db/open_failure.h"
#include "forms/message_box.h"
#include "forms/modal.h"
#include "forms/script.h"
#include "forms/services.h"
#include "startup/launch_file.h"
#include "startup/login_failure.h"
#include "startup/password.h"
#include "startup/station_state.h"

namespace orbita::startup {

using namespace forms;

namespace {

// Tears the login down however the main window ended (also when it could not
// be opened or a script broke off while it was shown).
class LoginTeardown {
public:
    explicit LoginTeardown(BasedWindow &window) : window_(window) {}
    ~LoginTeardown()
    {
        // The window comes back only if it is still loaded and the program has not ended;
        // otherwise showing it would revive a window that is on its way out. The login is ended in
        // either case.
        if (window_.isLoaded() && !(Program::installed() && Program::current().ended()))
            window_.show();
        station().endLogin();
    }
    // A copy would run the teardown a second time.
    LoginTeardown(const LoginTeardown &) = delete;
    LoginTeardown &operator=(const LoginTeardown &) = delete;

private:
    BasedWindow &window_;
};

}  // namespace

QString BasedWindow::launchFileMissingMessage()
{
    return QStringLiteral("inf-файл отсутствует, не определен или не открывается для чтения");
}

QString BasedWindow::journalUnreadableMessage(const QString &journalPath)
{
    return QStringLiteral("Журнал системных баз данных не открывается:\r\n") + journalPath;
}

QString BasedWindow::journalDialogTitle()
{
    return QStringLiteral("Выберите Журнал Системных Баз Данных");
}

QString BasedWindow::journalDialogFilter()
{
    return QStringLiteral("Журнал СБД(*.adm)|*.adm|");
}

BasedWindow::BasedWindow(MainWindowFactory mainWindow) : BasedWindow(std::move(mainWindow), Options()) {}

BasedWindow::BasedWindow(MainWindowFactory mainWindow, Options options)
    : Form(QStringLiteral("BasedWindow")), mainWindow_(std::move(mainWindow)), options_(std::move(options))
{
    setCaption(programTitle());
    setBorderStyle(BorderStyle::FixedDialog);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setShowInTaskbar(false);
    setStartUpPosition(StartUpPosition::CenterScreen);
    setBackColor(colors::LightGrey);
    setClientSize(6000, 1800);

    emblem_ = &add<Image>(QStringLiteral("Image1"));
    auto &emblem = *emblem_;
    emblem.setStretch(true);
    emblem.move(120, 120, 1200, 1200);
    const common::Picture picture = common::emblemPicture();
    emblem.setPicture(picture.bytes, picture.size);
    emblem.setToolTip(QStringLiteral("Здесь щелкните мышью"));

    journalLabel_ = &add<Label>(QStringLiteral("lblJournal"));
    auto &journalLabel = *journalLabel_;
    journalLabel.setCaption(QStringLiteral("Журнал:"));
    journalLabel.setBackStyle(BackStyle::Transparent);
    journalLabel.move(1440, 195, 840, 255);

    journalBox_ = &add<ComboBox>(QStringLiteral("ComboJur"));
    auto &combo = *journalBox_;
    combo.setStyle(ComboBox::DropDownCombo);
    combo.move(2280, 150, 3600, 315);
    combo.setTabIndex(0);

    passwordLabel_ = &add<Label>(QStringLiteral("lblPassword"));
    auto &passwordLabel = *passwordLabel_;
    passwordLabel.setCaption(QStringLiteral("Пароль:"));
    passwordLabel.setBackStyle(BackStyle::Transparent);
    passwordLabel.move(1440, 675, 840, 255);

    passwordBox_ = &add<TextBox>(QStringLiteral("txtPassword"));
    auto &password = *passwordBox_;
    password.setPasswordChar(QLatin1Char('*'));
    password.move(2280, 630, 3600, 315);
    password.setTabIndex(1);

    okButton_ = &add<Button>(QStringLiteral("cmdOK"));
    auto &ok = *okButton_;
    ok.setCaption(QStringLiteral("OK"));
    ok.move(2280, 1260, 1215, 375);
    ok.setTabIndex(2);
    setDefaultButton(&ok);

    cancelButton_ = &add<Button>(QStringLiteral("cmdCancel"));
    auto &cancel = *cancelButton_;
    cancel.setCaption(QStringLiteral("Cancel"));
    cancel.move(4665, 1260, 1215, 375);
    cancel.setTabIndex(3);
    setCancelButton(&cancel);
}

QString BasedWindow::launchFile() const
{
    return options_.launchFile.isEmpty() ? launchFilePath() : options_.launchFile;
}

void BasedWindow::onLoad()
{
    QString path;
    // A journal passed in the options bypasses the launch file. An empty string there still counts
    // as given: OpenJurSDB then asks for a file but does not record the choice.
    if (options_.journal) {
        path = *options_.journal;
    } else {
        const LaunchFileContent content = readLaunchFile(launchFile());
        // A launch file that cannot be read ends the program with a failure. One that is read but
        // yields an empty path does not: the empty path makes OpenJurSDB show the file dialog.
        if (!content.opened) {
            qCWarning(lcStartup).noquote() << QStringLiteral("the launch file %1 cannot be read: error %2: %3")
                                                  .arg(launchFile())
                                                  .arg(content.errorNumber)
                                                  .arg(content.error);
            endOnFailure(launchFileMissingMessage(), msgbox::OKOnly);
            return;
        }
        path = content.journalPath;
    }
    OpenJurSDB(path);
}

// The parameter is read and written: an empty path is replaced by the user's choice, so the caller
// has the chosen path afterwards.
bool BasedWindow::OpenJurSDB(QString &journalPath)
{
    if (journalPath.isEmpty()) {
        setMousePointer(pointer::Hourglass);
        OpenFileRequest request;
        request.title = journalDialogTitle();
        request.filter = journalDialogFilter();
        request.mustExist = true;
        journalPath = FileDialog::current().getOpenFileName(request);
        setMousePointer(pointer::Default);
        // Cancelling is no failure, so exitCode_ stays 0 when the window unloads here.
        if (journalPath.isEmpty()) {
            unload();
            return false;
        }
        // A launch file that cannot be written is passed over: the journal
        // chosen is listed all the same, and the next start asks again.
        if (!options_.journal) {
            const common::Result<void> written =
                writeLaunchFile(options_.launchFile.isEmpty() ? launchFileWritePath() : options_.launchFile, journalPath);
            if (!written)
                qCWarning(lcStartup).noquote() << "the journal chosen is not recorded:" << written.failure().text();
        }
    }
    journalPath_ = journalPath;
    // A partly read journal is usable: if reading stopped after three entries, those three are
    // listed. An empty table read without a failure passes the check below and returns true;
    // onActivate then finds the box empty and unloads.
    journal_ = readJournal(journalPath);
    // A journal that cannot be read leaves nothing to choose: say so, rather
    // than ending without a word as if all were well.
    if (journal_.entries.empty() && !journal_.stoppedBy.isEmpty()) {
        endOnFailure(journalUnreadableMessage(journalPath), msgbox::OKOnly | msgbox::Critical);
        return false;
    }
    auto &combo = journalBox();
    // The item data holds the index into journal_.entries, which okClicked uses to get back from
    // the selected line to its path and password.
    for (size_t i = 0; i < journal_.entries.size(); ++i)
        combo.addItem(journal_.entries[i].name, int(i));
    return true;
}

void BasedWindow::endOnFailure(const QString &message, int style)
{
    // The message comes first, while the window still exists, and the exit code is set before
    // unload() because unloading ends the program through onUnload.
    msgBox(message, style);
    exitCode_ = ExitFailure;
    unload();
}

void BasedWindow::onActivate()
{
    auto &combo = journalBox();
    // Nothing was listed, so no login is possible and the window closes.
    if (combo.count() == 0) {
        unload();
        return;
    }
    // Selects the first entry again on each activation, also when the user had picked another one
    // before. The focus moves to the password box only if no control holds it.
    combo.setListIndex(0);
    if (!focused())
        passwordBox().setFocus();
}

void BasedWindow::onUnload(bool &)
{
    // Closing the start-up window ends the program, whatever closed it.
    if (Program::installed())
        Program::current().end();
}

void BasedWindow::onClick(Control &c)
{
    if (&c == cancelButton_)
        unload();
    else if (&c == okButton_)
        okClicked();
}

void BasedWindow::okClicked()
{
    auto &combo = journalBox();
    auto &password = passwordBox();
    // The box accepts typed text, so there may be no selected entry and the index is then
    // negative. That case ends like a wrong password: no message, and the password field is
    // emptied for another try.
    const int item = combo.listIndex();
    if (item >= 0) {
        const int entry = combo.itemData(item);
        // The bounds are tested before the entry is touched; && stops at the first false
        // condition, so an index out of range never reaches the password comparison.
        if (entry >= 0 && size_t(entry) < journal_.entries.size() &&
            passwordMatches(password.text(), journal_.entries[size_t(entry)].password)) {
            // Hidden before the login starts, because OpenSDB returns only after the main window
            // has closed; its teardown shows this window again.
            hide();
            OpenSDB(journal_.entries[size_t(entry)].path);
        }
    }
    // The window may have been unloaded while the main window ran, and its controls must then be
    // left alone.
    if (!isLoaded())
        return;
    password.setText(QString());
    password.setFocus();
    password.selectAll();
}

SystemDatabaseObserver::~SystemDatabaseObserver() = default;

void BasedWindow::OpenSDB(const QString &systemDatabasePath)
{
    // Declared before main on purpose: locals are destroyed in reverse order, so even when an
    // exception leaves this function the main window goes first, and only then does the login
    // window return and the login end.
    LoginTeardown teardown(*this);
    std::unique_ptr<Form> main;
    try {
        station().SysDb = db::Connection::open(systemDatabasePath, db::OpenMode::ReadWrite);
        // The observer runs inside the try block, so a database error it throws is handled like
        // one from the main window.
        if (options_.observer)
            options_.observer->systemDatabaseOpened(*station().SysDb);
        if (mainWindow_) {
            // Without a factory the function falls through, and the teardown closes the login
            // straight away.
            main = mainWindow_();
            ModalShower::current().showModal(*main);
        }
    } catch (const ScriptError &) {
        // Handlers are tried in order. This one stands first so that a broken-off script reaches
        // the caller instead of being swallowed by the broader handlers below.
        throw;
    } catch (const db::DbError &e) {
        // Told, and the login window comes back; an open database failed
        // the main window (at load: its library header unreadable).
        const LoginStep step = station().SysDb ? LoginStep::Working : LoginStep::Opening;
        qCWarning(lcStartup).noquote() << (step == LoginStep::Opening
                                               ? "the system database cannot be opened:"
                                               : "the main window failed on the system database:")
                                       << db::describeOpenFailure(systemDatabasePath, e);
        // The failed main window is released before the message box, so it is gone while the user
        // reads the message.
        main.reset();
        msgBox(loginFailureMessage(systemDatabasePath, e, step), msgbox::OKOnly | msgbox::Critical);
    } catch (const std::exception &e) {
        // Other exceptions are logged without a message box, and the login window simply comes
        // back.
        qCWarning(lcStartup).noquote() << "the login failed:" << QString::fromLocal8Bit(e.what());
    }
    // The main window is released before the login window comes back.
    main.reset();
}

}  // namespace orbita::startup
