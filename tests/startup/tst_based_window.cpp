// The start-up window BasedWindow headless: the launch file and the journal
// dialog of the first run, the journal box, the password check, the login
// into the main window and back, and the ways the program ends.
#include "startup/based_window.h"

#include "../forms/window_harness.h"
#include "../library/library_fixtures.h"
#include "../log_capture.h"
#include "db/path_map.h"
#include "demo/generator.h"
#include "library/st_first_w.h"
#include "startup/launch_file.h"
#include "startup/station_state.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using orbita::demo::DbKind;
using startup::BasedWindow;

namespace {

// The demo databases are written for this day, and emptyPasswordAndBackFromTheMainWindow starts
// the harness clock on it too, so the generated data and the program's "today" agree whatever day
// the tests run.
const QDate demoDay(2026, 3, 5);

// The main window of a login, as small as can be: it notes which system
// database is open while it runs and closes with its close box.
class StubMain : public Form {
public:
    // The list is held by reference, so it has to outlive the window. The tests declare it before
    // the BasedWindow whose factory makes this form.
    explicit StubMain(QStringList &log) : Form(QStringLiteral("StubMain")), log_(log)
    {
        setCaption(QStringLiteral("Главное окно"));
    }

protected:
    void onLoad() override
    {
        // The state is read while the form loads, because by the time show() returns to the test
        // the login has torn it down again. The pointer is tested first, so a login without an
        // open database leaves a readable entry in the log instead of a crash.
        const auto &sys = startup::station().SysDb;
        log_ << (sys ? QFileInfo(sys->source()).fileName() : QStringLiteral("no system database"));
    }

private:
    QStringList &log_;
};

// One row of the journal table as journal() writes it: the fields go in this order into the
// columns after the id.
struct Entry {
    QString path;
    QString name;
    QString password;
};

// The state of the login window at one point of a script.
struct LoginState {
    // Most defaults differ from what the tests expect of a login window in use: hidden, index -2,
    // no focus, selection at -1. A read step that did not run therefore fails the comparisons
    // instead of passing by chance.
    bool visible = false;
    int listIndex = -2;
    QStringList names;
    QString password;
    bool passwordFocused = false;
    int selStart = -1;
    int selLength = -1;
};

// Adds a step that copies the login window into the state when the script reaches it, not when
// this function is called. The pointer must stay valid until show() has returned, and the state
// may be compared only after that. Returning the script lets calls be chained.
Script &readLogin(Script &s, LoginState *state)
{
    return s.call(
        [state](Form &f) {
            // The cast to a reference throws std::bad_cast if the form in front at this step is
            // not the login window, so a script that has gone astray does not read the wrong form.
            auto &login = dynamic_cast<BasedWindow &>(f);
            auto &combo = login.journalBox();
            auto &box = login.passwordBox();
            state->visible = f.visible();
            state->listIndex = combo.listIndex();
            // Emptied first because the names are appended: a state read twice would otherwise
            // hold both lists.
            state->names.clear();
            for (const ListItem &it : combo.items())
                state->names << it.text;
            state->password = box.text();
            // Focus is compared by address, so it has to be this very box and not merely a control
            // like it.
            state->passwordFocused = f.focused() == &box;
            state->selStart = box.selStart();
            state->selLength = box.selLength();
        },
        QStringLiteral("read the login window"));
}

}  // namespace

// Most tests run the same course: build a journal, write the whole script, hand it to a
// WindowHarness, make the BasedWindow after the harness so that it is destroyed first, and call
// show(). The script is played inside show(), so the results are compared after it returns, with
// the variables the steps filled in.
class TestBasedWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts up over the whole run, since the tests share one folder. It keeps a file of one test
    // from being found by another.
    int files_ = 0;
    // Written once in initTestCase() and shared by the tests that need a journal of real demo
    // databases.
    demo::DemoFiles demo_;

    // Builds a name without creating the file: the first two calls may give "1-Jur.adm" and
    // "2-Sys.mdb". Tests of missing files rely on that, and expected messages can quote just the
    // end of the name, as "gone.mdb".
    QString newPath(const QString &name) { return dir_.filePath(QStringLiteral("%1-%2").arg(++files_).arg(name)); }

    // A journal with the given rows; system databases that the rows name
    // exist as empty SQLite files unless the path says otherwise.
    QString journal(const QList<Entry> &entries)
    {
        const QString path = newPath(QStringLiteral("Jur.adm"));
        auto c = test::createDatabase(path, DbKind::Journal);
        int id = 0;
        // The ids run from 1 in the order of the list, so the first entry has id 1 while its place
        // in the journal box is 0.
        for (const Entry &e : entries)
            test::insertRow(*c, QStringLiteral("Spisok"), {++id, e.path, e.name, e.password});
        // Closed before the path is handed out, so the window under test opens the file with no
        // connection of the test still on it.
        c->close();
        return path;
    }
    QString systemDatabase()
    {
        // A new file on each call, which lets sameNamesTellApartByItemData tell by the file name
        // which of two entries was opened.
        const QString path = newPath(QStringLiteral("Sys.mdb"));
        test::createDatabase(path, DbKind::System)->close();
        return path;
    }
    QString launchFileWith(const QByteArray &content)
    {
        const QString path = newPath(QStringLiteral("orbita.inf"));
        QFile f(path);
        // QVERIFY cannot be used here, as it returns without a value from the function it stands
        // in. qFatal ends the run instead, so no test goes on with a half-written launch file.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The factory makes a new StubMain for every login it is called for. They write into the same
    // list, so its length is the number of main windows loaded. The list is captured by reference
    // and must outlive the factory.
    BasedWindow::MainWindowFactory stub(QStringList &log)
    {
        return [&log] { return std::make_unique<StubMain>(log); };
    }
    // Options with the journal alone, as if given on the command line. The launch file keeps its
    // default, which givenJournalLeavesTheLaunchFileAlone then sets to check that it stays unused.
    static BasedWindow::Options given(const QString &journalPath)
    {
        BasedWindow::Options o;
        o.journal = journalPath;
        return o;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Checked before anything else, since the fixtures lie in this folder. Qt Test skips the
        // remaining tests when initTestCase() fails.
        QVERIFY(dir_.isValid());
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        demo_ = demo::writeDemoDatabases(dir_.filePath(QStringLiteral("demo")), demoDay);
    }
    // Qt Test calls this before each test function and data row. The station state is shared by
    // the whole process, so a database left open by a failed test would otherwise show up in the
    // next one.
    void init() { startup::station().reset(); }

    void designState()
    {
        // No harness and no show(): these are the values the window has straight from its
        // constructor.
        BasedWindow w;
        QCOMPARE(w.borderStyle(), BorderStyle::FixedDialog);
        QVERIFY(!w.controlBox());
        QVERIFY(!w.minButton() && !w.maxButton());
        QVERIFY(!w.showInTaskbar());
        QCOMPARE(w.startUpPosition(), StartUpPosition::CenterScreen);
        QCOMPARE(w.backColor(), colors::LightGrey);
        QCOMPARE(w.journalLabel().caption(), QStringLiteral("Журнал:"));
        QCOMPARE(w.passwordLabel().caption(), QStringLiteral("Пароль:"));
        QVERIFY(w.journalBox().editable());
        QCOMPARE(w.passwordBox().passwordChar(), QLatin1Char('*'));
        QCOMPARE(w.cmdOK().caption(), QStringLiteral("OK"));
        QCOMPARE(w.cmdCancel().caption(), QStringLiteral("Cancel"));
        // The scripts below lean on these two: Return presses OK in wrongThenRightPassword, and
        // Escape presses Cancel in passwordCheck.
        QCOMPARE(w.defaultButton(), &w.cmdOK());
        QCOMPARE(w.cancelButton(), &w.cmdCancel());
        QCOMPARE(w.emblem().toolTip(), QStringLiteral("Здесь щелкните мышью"));
        QVERIFY(!w.emblem().picture().isEmpty());
        // Every control lies inside the client area.
        for (const Control *c : w.controls()) {
            // The control's name is the failure text, as the loop alone would not tell which
            // control sticks out.
            QVERIFY2(c->right() <= w.scaleWidth() && c->bottom() <= w.scaleHeight(), qPrintable(c->displayName()));
        }
    }

    void wrongThenRightPassword()
    {
        const QString sys = systemDatabase();
        const QString jur = journal({{sys, QStringLiteral("Колледж"), QStringLiteral("Secret")}});
        QStringList log;
        LoginState afterWrong, afterLogin;
        Script s;
        s.type("txtPassword", QStringLiteral("secret"));  // case counts
        s.click("cmdOK");
        // Read while the first login attempt has just failed and before the next typing, the one
        // moment at which the emptied box can be seen.
        readLogin(s, &afterWrong);
        s.type("txtPassword", QStringLiteral("  Secret "));  // the typed text is trimmed
        s.press(keys::Return);                              // the default button
        s.close();                                          // the main window
        readLogin(s, &afterLogin);
        s.click("cmdCancel");
        test::WindowHarness h(s);
        BasedWindow w(stub(log), given(jur));
        h.show(w);
        // Checked ahead of the rest: if the script stopped short, the states filled by its later
        // steps mean nothing. The failure text lists what was played.
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));

        // A wrong password: no message, the box is emptied, focused and selected.
        QVERIFY(afterWrong.visible);
        QCOMPARE(afterWrong.password, QString());
        QVERIFY(afterWrong.passwordFocused);
        // With the text gone, selecting the whole box comes out as a start of 0 and a length of 0.
        QCOMPARE(afterWrong.selStart, 0);
        QCOMPARE(afterWrong.selLength, 0);
        // Exactly one entry: the wrong password loaded no main window and the right one loaded it
        // once, with the journal's database open.
        QCOMPARE(log, QStringList{QFileInfo(sys).fileName()});
        QVERIFY(afterLogin.visible);
        QCOMPARE(afterLogin.password, QString());
        QVERIFY(h.services.program.ended());
        // The database was open while the main window ran, as the log shows, and is released once
        // the login is back.
        QVERIFY(!startup::station().SysDb);
    }

    void passwordCheck_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("exact") << "demo" << "demo" << true;
        QTest::newRow("typed blanks trimmed") << "demo" << "  demo  " << true;
        QTest::newRow("case counts") << "demo" << "DEMO" << false;
        // Only the typed text is trimmed. Typing "demo " gives "demo", which differs from the
        // stored "demo ", so such an entry cannot be opened from the box.
        QTest::newRow("stored trailing blank never matches") << "demo " << "demo " << false;
        QTest::newRow("empty stored, empty typed") << "" << "" << true;
        // Three blanks are trimmed to an empty text, which equals the empty stored password.
        QTest::newRow("empty stored, blanks typed") << "" << "   " << true;
        QTest::newRow("empty stored, text typed") << "" << "x" << false;
        QTest::newRow("cyrillic") << "пароль" << "пароль" << true;
    }
    void passwordCheck()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        const QString jur = journal({{systemDatabase(), QStringLiteral("СБД"), stored}});
        QStringList log;
        Script s;
        // For an empty password the box is not touched at all, so the row checks the state the
        // window starts with.
        if (!typed.isEmpty())
            s.type("txtPassword", typed);
        s.click("cmdOK");
        // A step for the main window, which exists only after a right password. Without the
        // condition the close would be aimed at the login window.
        if (opens)
            s.close();
        s.press(keys::Escape);  // the cancel button ends the program
        test::WindowHarness h(s);
        BasedWindow w(stub(log), given(jur));
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        // StubMain adds one entry per load, so the size says whether the login went through.
        QCOMPARE(log.size(), opens ? 1 : 0);
    }

    void sameNamesTellApartByItemData()
    {
        const QString first = systemDatabase();
        const QString second = systemDatabase();
        const QString jur = journal({{first, QStringLiteral("Факультет"), QStringLiteral("one")},
                                     {second, QStringLiteral("Факультет"), QStringLiteral("two")}});
        QStringList log;
        LoginState state;
        Script s;
        readLogin(s, &state);
        // Picks the second of two entries with the same text. If the window looked the entry up by
        // name it would find the first row, accept "one" and open the wrong database.
        s.chooseIndex("ComboJur", 1);
        s.type("txtPassword", QStringLiteral("one"));  // the first row's password
        s.click("cmdOK");
        // Chosen again so that the second attempt does not depend on what a failed login leaves
        // selected.
        s.chooseIndex("ComboJur", 1);
        s.type("txtPassword", QStringLiteral("two"));
        s.click("cmdOK");
        s.close();
        s.click("cmdCancel");
        test::WindowHarness h(s);
        BasedWindow w(stub(log), given(jur));
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QCOMPARE(state.names, (QStringList{QStringLiteral("Факультет"), QStringLiteral("Факультет")}));
        QCOMPARE(state.listIndex, 0);
        // The item data is the place in the list counted from 0: the second entry has 1, though
        // its id in the journal is 2.
        QCOMPARE(w.journalBox().itemData(1), 1);
        // A single entry naming the second file proves both halves: "one" was refused for the
        // second row, and "two" opened that row's own database.
        QCOMPARE(log, QStringList{QFileInfo(second).fileName()});
    }

    // The demo journal's second entry has no password: an empty box opens it;
    // closing the real main window brings the login back with the first entry
    // selected and an empty box, and the station state torn down.
    void emptyPasswordAndBackFromTheMainWindow()
    {
        LoginState back;
        bool mainShown = false;
        QString library;
        Script s;
        s.chooseIndex("ComboJur", 1);
        s.click("cmdOK");
        // The name is copied while the main window is open, because the teardown on the way back
        // clears it. The check at the end would otherwise find it empty in any case.
        s.call(
            [&](Form &f) {
                mainShown = f.name() == QLatin1String("St_FirstW");
                library = startup::station().LibraryName;
            },
            QStringLiteral("look at the main window"));
        s.click("MnuTest(4)");  // "Выход"
        readLogin(s, &back);
        s.click("cmdCancel");
        // The clock stands at ten o'clock on the day the demo data was generated for.
        test::WindowHarness h(s, QDateTime(demoDay, QTime(10, 0)));
        BasedWindow w([] { return std::make_unique<library::St_FirstW>(); }, given(demo_.journal));
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QVERIFY(mainShown);
        QVERIFY(!library.isEmpty());
        QVERIFY(back.visible);
        // The script had chosen index 1, so 0 shows that the login starts afresh and does not keep
        // the last choice.
        QCOMPARE(back.listIndex, 0);
        QCOMPARE(back.password, QString());
        QVERIFY(back.passwordFocused);
        const auto &st = startup::station();
        QVERIFY(!st.SysDb);
        QVERIFY(st.LibraryName.isEmpty() && st.NtzSource.isEmpty() && st.NtzName.isEmpty());
    }

    // A system database that does not open, or whose library header cannot
    // be read when the main window loads: a message naming the file and
    // what is wrong, a log line with the detail (orbita.startup), and the
    // login window back with the state torn down. A stored Windows path is
    // named with the local path the path map made of it.
    void systemDatabaseThatFails_data()
    {
        // The kind selects the broken file built by the test, each piece in "told" must occur in
        // the message, and "logged" must occur in the one log line. Pieces are used because the
        // full text holds the temporary folder and a running number.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QString>("logged");
        QTest::newRow("missing file") << "missing"
                                      << QStringList{"Файл системной базы данных не найден:\r\n", "gone.mdb", "pathmap"}
                                      << "the system database cannot be opened: stored";
        // Both paths must be named: the stored Windows path, and in brackets the local one that
        // the map turned it into.
        QTest::newRow("missing file through the path map")
            << "mapped" << QStringList{"C:\\Orbita\\Gone.mdb (на этой станции — ", "/Gone.mdb)"}
            << "the system database cannot be opened: stored \"C:\\Orbita\\Gone.mdb\"";
        QTest::newRow("not a database") << "garbage"
                                        << QStringList{"Файл ", "garbage.mdb не является базой данных или повреждён"}
                                        << "error 3343";
        QTest::newRow("no library header") << "no BSTLevel0"
                                           << QStringList{"В системной базе данных ", "NoHeader.mdb нет таблицы BSTLevel0",
                                                          "orbita --check"}
                                           << "the main window failed on the system database";
        QTest::newRow("library name Null") << "null name"
                                           << QStringList{"Работа с системной базой данных ", "прервана (ошибка 94)"}
                                           << "error 94: Invalid use of Null";
    }
    void systemDatabaseThatFails()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, told);
        QFETCH(QString, logged);
        // Row "missing" uses this path as it is: the name is made up but no file is created. The
        // other kinds replace it below.
        QString sys = newPath(QStringLiteral("gone.mdb"));
        const db::PathMap mapBefore = db::PathMap::current();
        // The path map belongs to the whole process. The guard puts the old one back even when a
        // failing check leaves the function early.
        const auto restoreMap = qScopeGuard([&] { db::PathMap::setCurrent(mapBefore); });
        if (kind == QLatin1String("mapped")) {
            // Maps C:\Orbita to the test folder, so C:\Orbita\Gone.mdb becomes Gone.mdb directly
            // in it. No fixture has that name, as theirs begin with a number, so the file is
            // surely missing.
            db::PathMap::setCurrent(db::PathMap::fromText(QStringLiteral("C:\\Orbita = ") + dir_.path()));
            sys = QStringLiteral("C:\\Orbita\\Gone.mdb");
        } else if (kind == QLatin1String("garbage")) {
            sys = newPath(QStringLiteral("garbage.mdb"));
            // The file object lives in this branch alone, so the bytes are flushed and the file
            // closed before the window tries to open it.
            QFile f(sys);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is no database at all");
        } else if (kind == QLatin1String("no BSTLevel0")) {
            sys = newPath(QStringLiteral("NoHeader.mdb"));
            // The list names the tables to leave out: the file opens as a database and the fault
            // shows only when the library header is read.
            test::createDatabase(sys, DbKind::System, {QStringLiteral("BSTLevel0")})->close();
        } else if (kind == QLatin1String("null name")) {
            sys = newPath(QStringLiteral("NullName.mdb"));
            auto c = test::createDatabase(sys, DbKind::System);
            // The empty QVariant stores Null where the library's name belongs. The table and its
            // row exist, so reading gets further than in the case without the table.
            test::insertRow(*c, QStringLiteral("BSTLevel0"), {1, QVariant(), "x", 4, "", "", "", ""});
            c->close();
        }
        // An empty stored password lets the bare click on OK pass the check, so what fails
        // afterwards is the database and not the login.
        const QString jur = journal({{sys, QStringLiteral("Сломанная"), QString()}});
        // Capturing starts before the window exists, so nothing it logs on the way is missed.
        test::LogCapture log;
        LoginState back;
        QString text, caption, icon;
        Script s;
        s.click("cmdOK");
        // Fills the three strings when the message appears. The Return that follows dismisses it,
        // and only then can the login window be read.
        test::expectMessage(s, &text, &caption, &icon);
        s.press(keys::Return);
        readLogin(s, &back);
        s.click("cmdCancel");
        test::WindowHarness h(s);
        BasedWindow w([] { return std::make_unique<library::St_FirstW>(); }, given(jur));
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        for (const QString &piece : told)
            QVERIFY2(text.contains(piece), qPrintable(text + QStringLiteral("\nlacks: ") + piece));
        QCOMPARE(caption, programTitle());
        QCOMPARE(icon, QStringLiteral("critical"));
        const QStringList lines = log.lines.filter(QStringLiteral("orbita.startup: "));
        // One failure gives one line. The count is compared first, which also makes the access to
        // lines[0] below valid.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(logged), qPrintable(lines[0]));
        QVERIFY(back.visible);
        QCOMPARE(back.listIndex, 0);
        QVERIFY(!startup::station().SysDb);
        // The main window was being made when it failed in some of the rows, and it must not stay
        // registered as the current one.
        QVERIFY(!library::St_FirstW::instance());
    }

    void firstRunAsksForTheJournal()
    {
        // Blanks alone decode to an empty path: the file exists but names no journal, which is
        // what makes the window ask for one.
        const QString launch = launchFileWith("   \r\n");
        const QString jur = journal({{systemDatabase(), QStringLiteral("Первая"), QStringLiteral("a")}});
        LoginState state;
        Script s;
        readLogin(s, &state);
        s.click("cmdCancel");
        test::WindowHarness h(s);
        // The answer is laid ready before show(), since the dialog is asked during it and has no
        // user to choose a file.
        h.services.fileDialog.answer(jur);
        BasedWindow::Options o;
        o.launchFile = launch;
        // No factory is given here or in the tests below: none of them logs in, so no main window
        // is ever wanted.
        BasedWindow w({}, o);
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));

        QCOMPARE(h.services.fileDialog.requests().size(), size_t(1));
        const OpenFileRequest &asked = h.services.fileDialog.requests().front();
        QCOMPARE(asked.title, QStringLiteral("Выберите Журнал Системных Баз Данных"));
        QCOMPARE(asked.filter, QStringLiteral("Журнал СБД(*.adm)|*.adm|"));
        QVERIFY(asked.mustExist);
        QCOMPARE(state.names, QStringList{QStringLiteral("Первая")});
        QCOMPARE(w.journalPath(), jur);
        // The pointer is back to its default after the journal was read.
        QCOMPARE(w.mousePointer(), pointer::Default);

        // The answer is recorded: one line, read-only, naming the journal.
        QFile f(launch);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        QVERIFY(content.endsWith("\r\n"));
        QCOMPARE(content.count('\n'), 1);
        QCOMPARE(startup::readLaunchFile(launch).journalPath, jur);
        // Looks at the write bits of owner, group and others one by one, as a question about the
        // current user would be answered differently for root.
        QVERIFY(!(QFileInfo(launch).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
    }

    // A journal whose path the code page cannot hold is listed all the same;
    // the launch file stays as it was, and staff read why in orbita.startup.
    void journalThatCannotBeRecordedIsUsedAllTheSame()
    {
        const QString launch = launchFileWith("   \r\n");
        const QString jur = journal({{systemDatabase(), QStringLiteral("Первая"), QStringLiteral("a")}});
        // The journal is created under its plain name and then renamed, because journal() fixes
        // the name. The Cyrillic letters have codes in windows-1251, the Chinese character has
        // none.
        const QString renamed = QFileInfo(jur).absolutePath() + QStringLiteral("/Журнал-中.adm");
        QVERIFY(QFile::rename(jur, renamed));
        LoginState state;
        Script s;
        readLogin(s, &state);
        s.click("cmdCancel");
        test::WindowHarness h(s);
        h.services.fileDialog.answer(renamed);
        BasedWindow::Options o;
        o.launchFile = launch;
        test::LogCapture log;
        BasedWindow w({}, o);
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QCOMPARE(state.names, QStringList{QStringLiteral("Первая")});
        QFile f(launch);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte: a failed recording must not leave a truncated or partly written
        // line behind.
        QCOMPARE(f.readAll(), QByteArray("   \r\n"));
        const QStringList told = log.lines.filter(QStringLiteral("orbita.startup: the journal chosen is not recorded: "));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(QStringLiteral("The character 中")), qPrintable(told[0]));
    }

    void launchFileNamesTheJournal()
    {
        const QString jur = journal({{systemDatabase(), QStringLiteral("Из файла"), QString()}});
        const auto line = startup::encodeLaunchLine(jur);
        // The result is tested before value() is taken from it below.
        QVERIFY(line);
        const QString launch = launchFileWith(line.value() + "\r\n");
        LoginState state;
        Script s;
        readLogin(s, &state);
        s.click("cmdCancel");
        test::WindowHarness h(s);
        BasedWindow::Options o;
        o.launchFile = launch;
        BasedWindow w({}, o);
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        // A usable line in the launch file means that no dialog is shown.
        QVERIFY(h.services.fileDialog.requests().empty());
        QCOMPARE(state.names, QStringList{QStringLiteral("Из файла")});
    }

    void cancelledDialogEndsTheProgram()
    {
        const QString launch = launchFileWith("");
        // No answer is laid ready for the file dialog either, and the harness's dialog then
        // behaves as if cancelled.
        test::WindowHarness h(Script{});  // nothing to play: no window may wait for input
        BasedWindow::Options o;
        o.launchFile = launch;
        BasedWindow w({}, o);
        h.show(w);
        // The dialog was shown once, so the end of the program comes from its cancelling and not
        // from an unreadable launch file.
        QCOMPARE(h.services.fileDialog.requests().size(), size_t(1));
        QVERIFY(h.services.program.ended());
        QVERIFY(!w.isLoaded());
        QCOMPARE(QFileInfo(launch).size(), 0);  // nothing recorded
    }

    void missingLaunchFileEndsWithAMessage()
    {
        QString text, caption, icon;
        Script s;
        test::expectMessage(s, &text, &caption, &icon);
        s.press(keys::Return);
        test::WindowHarness h(s);
        BasedWindow::Options o;
        o.launchFile = newPath(QStringLiteral("missing.inf"));
        BasedWindow w({}, o);
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QCOMPARE(text, QStringLiteral("inf-файл отсутствует, не определен или не открывается для чтения"));
        QCOMPARE(caption, programTitle());
        // This message has no icon, unlike the one for an unreadable journal, which is "critical".
        QCOMPARE(icon, QString());
        QVERIFY(h.services.program.ended());
        // A missing launch file is not treated like a blank one: the program ends with the message
        // and does not ask for a journal.
        QVERIFY(h.services.fileDialog.requests().empty());
        QVERIFY(!QFile::exists(o.launchFile));
        QCOMPARE(w.exitCode(), BasedWindow::ExitFailure);
    }

    // A journal given on the command line takes the launch file's place: a
    // missing launch file does not matter, and none is written.
    void givenJournalLeavesTheLaunchFileAlone()
    {
        BasedWindow::Options o = given(demo_.journal);
        o.launchFile = newPath(QStringLiteral("never.inf"));
        LoginState state;
        Script s;
        readLogin(s, &state);
        s.press(keys::Escape);
        test::WindowHarness h(s);
        BasedWindow w({}, o);
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QCOMPARE(state.names.size(), 2);
        QVERIFY(!QFile::exists(o.launchFile));
    }

    // A journal that cannot be read ends the program with a message naming
    // it and exit code 1; one that reads but lists nobody ends it silently.
    void journalWithoutEntriesEndsTheProgram_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("told");
        QTest::newRow("missing file") << "missing" << true;
        QTest::newRow("not a database") << "garbage" << true;
        QTest::newRow("no Spisok") << "no table" << true;
        // The one silent case: the table was read without fault and simply holds no rows.
        QTest::newRow("empty Spisok") << "empty" << false;
        QTest::newRow("Null name in the first row") << "null" << true;
    }
    void journalWithoutEntriesEndsTheProgram()
    {
        QFETCH(QString, kind);
        QFETCH(bool, told);
        // As with the failing system databases, the bare name serves the "missing" row and the
        // branches below fill or replace it.
        QString path = newPath(QStringLiteral("Jur.adm"));
        if (kind == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is no database at all");
        } else if (kind == QLatin1String("no table")) {
            test::createDatabase(path, DbKind::Journal, {QStringLiteral("Spisok")})->close();
        } else if (kind == QLatin1String("empty")) {
            path = journal({});
        } else if (kind == QLatin1String("null")) {
            auto c = test::createDatabase(path, DbKind::Journal);
            test::insertRow(*c, QStringLiteral("Spisok"), {1, systemDatabase(), QVariant(), QStringLiteral("x")});
            // A sound row after the broken one. The box must still end up empty, which shows that
            // reading stops at the Null instead of skipping its row.
            test::insertRow(*c, QStringLiteral("Spisok"), {2, systemDatabase(), QStringLiteral("Вторая"), QString()});
            c->close();
        }
        // Taken after the fixture is complete and before the window opens it, so a file created or
        // altered by the failed start changes the digest.
        const auto before = test::folderDigest(dir_.path());
        QString text, caption, icon;
        Script s;
        if (told) {
            test::expectMessage(s, &text, &caption, &icon);
            s.press(keys::Return);
        }
        test::WindowHarness h(s);
        BasedWindow w({}, given(path));
        h.show(w);
        QVERIFY2(h.driver->finished(), qPrintable(h.played()));
        QVERIFY(h.services.program.ended());
        QCOMPARE(w.journalBox().count(), 0);
        QCOMPARE(test::folderDigest(dir_.path()), before);
        // An empty journal ends the program with code 0, the unreadable ones with ExitFailure.
        QCOMPARE(w.exitCode(), told ? BasedWindow::ExitFailure : 0);
        if (told) {
            QCOMPARE(text, BasedWindow::journalUnreadableMessage(path));
            QVERIFY(text.contains(path));
            QCOMPARE(caption, programTitle());
            QCOMPARE(icon, QStringLiteral("critical"));
        }
    }

    void rowsBeforeANullStayListed()
    {
        const QString path = newPath(QStringLiteral("Jur.adm"));
        auto c = test::createDatabase(path, DbKind::Journal);
        test::insertRow(*c, QStringLiteral("Spisok"), {1, systemDatabase(), QStringLiteral("Первая"), QString()});
        // The Null stands in the password column this time. The first row is already listed and
        // stays, while the third, though sound, is not reached.
        test::insertRow(*c, QStringLiteral("Spisok"), {2, systemDatabase(), QStringLiteral("Вторая"), QVariant()});
        test::insertRow(*c, QStringLiteral("Spisok"), {3, systemDatabase(), QStringLiteral("Третья"), QString()});
        c->close();
        LoginState state;
        Script s;
        readLogin(s, &state);
        s.click("cmdCancel");
        test::WindowHarness h(s);
        BasedWindow w({}, given(path));
        h.show(w);
        QCOMPARE(state.names, QStringList{QStringLiteral("Первая")});
    }
};

// The guiless main makes a QCoreApplication, so the windows run without a display. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestBasedWindow)
#include "tst_based_window.moc"
