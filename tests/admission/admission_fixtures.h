#pragma once
// Fixtures of the admission tests: small system databases made with the
// tables of demo/schema.sql, the station state pointing at one of them, a
// fixed clock and the Russian regional settings, and a helper that plays a
// script of user actions on the windows shown meanwhile.

#include "admission/st_frm01.h"
#include "admission/st_frm06.h"
#include "common/clock.h"
#include "db/database.h"
#include "demo/schema.h"
#include "forms/driver.h"
#include "startup/station_state.h"

#include "../library/library_fixtures.h"

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace orbita::test {

inline const QDate Today(2006, 3, 5);

inline QDateTime day(int offset)
{
    return QDateTime(Today.addDays(offset), QTime(0, 0));
}

// A marker as the station writes it, for a day relative to Today.
inline QString markerOn(int offset, const QString &test = QStringLiteral("Физика"))
{
    return QLocale().toString(Today.addDays(offset), QLocale::ShortFormat) + QLatin1Char('-') + test;
}

// A new SQLite database with every system table of the schema but those named.
inline std::unique_ptr<db::Connection> createSystemDatabase(const QString &path, const QStringList &without = {})
{
    return createDatabase(path, demo::DbKind::System, without);
}

// A person row: idst, fio, dr, code, marker, id3.
inline void person(db::Connection &c, int id, const QVariant &fio, const QVariant &dr, const QVariant &code,
                   const QVariant &marker, int group)
{
    insertRow(c, QStringLiteral("BSTLevel4"), {id, fio, dr, code, marker, group});
}

inline QVariant markerOf(db::Connection &c, int idst)
{
    auto rs = c.query(QStringLiteral("select * from BSTLevel4 where idst=?"), {idst});
    return rs->eof() ? QVariant(QStringLiteral("<no row>")) : rs->value(4);
}

// The standard examinee library: struct 4, two faculties, courses, groups
// and persons (namesakes, codes with blanks and lower case, markers).
//   BSTLevel1: 1 "Физмат", 2 "Гуманитарный"
//   BSTLevel2: 1 "1 курс" (1), 2 "2 курс" (1), 3 "1 курс" (2)
//   BSTLevel3: 1 "ФМ-11" (1), 2 "ФМ-12" (1), 3 "ФМ-21" (2), 4 "ГФ-11" (3)
//   BSTLevel4 in ФМ-11: 1 and 2 namesakes "Иванов Иван", 3 "Петрова" code " abc ",
//   4 "Сидоров" code "   ", 5 "Яковлев" code "Код"; in ФМ-12: 6 "Кузнецова"; in ГФ-11: 7 "Морозова"
inline void fillLibrary(db::Connection &c, const QVariant &levels = 4)
{
    insertRow(c, QStringLiteral("BSTLevel0"), {1, "Библиотека", "Вторая", levels, "Факультет", "Курс", "Группа", "Фамилия"});
    insertRow(c, QStringLiteral("BSTLevel1"), {1, "Физмат"});
    insertRow(c, QStringLiteral("BSTLevel1"), {2, "Гуманитарный"});
    insertRow(c, QStringLiteral("BSTLevel2"), {1, "1 курс", 1});
    insertRow(c, QStringLiteral("BSTLevel2"), {2, "2 курс", 1});
    insertRow(c, QStringLiteral("BSTLevel2"), {3, "1 курс", 2});
    insertRow(c, QStringLiteral("BSTLevel3"), {1, "ФМ-11", 1});
    insertRow(c, QStringLiteral("BSTLevel3"), {2, "ФМ-12", 1});
    insertRow(c, QStringLiteral("BSTLevel3"), {3, "ФМ-21", 2});
    insertRow(c, QStringLiteral("BSTLevel3"), {4, "ГФ-11", 3});
    person(c, 1, "Иванов Иван", QDate(2005, 3, 14), QVariant(), QVariant(), 1);
    person(c, 2, "Иванов Иван", QDate(2004, 11, 2), "1234", QVariant(), 1);
    person(c, 3, "Петрова Анна", QDate(2005, 7, 21), " abc ", QVariant(), 1);
    person(c, 4, "Сидоров Пётр", QDate(2004, 12, 30), "   ", QVariant(), 1);
    person(c, 5, "Яковлев Олег", QDate(2004, 1, 1), "Код", QVariant(), 1);
    person(c, 6, "Кузнецова Мария", QDate(2005, 1, 9), QVariant(), QVariant(), 2);
    person(c, 7, "Морозова Ольга", QDate(2005, 10, 3), QVariant(), QVariant(), 4);
}

// The station state for one test: a system database open as SysDb, a bank
// and a test chosen, the clock at Today 10:00, the Russian regional formats.
class Station {
public:
    Station() : clock_(QDateTime(Today, QTime(10, 0))), scopedClock_(clock_)
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        startup::station().reset();
        path_ = dir_.filePath(QStringLiteral("sys.mdb"));
    }
    ~Station() { startup::station().reset(); }

    const QString &path() const { return path_; }
    QString folder() const { return dir_.path(); }
    common::ManualClock &clock() { return clock_; }

    // A new system database (tables but `without`), open as SysDb; the
    // returned connection is the SysDb itself.
    db::Connection &create(const QStringList &without = {})
    {
        auto c = createSystemDatabase(path_, without);
        c->close();
        return open();
    }
    db::Connection &open()
    {
        auto &st = startup::station();
        st.SysDb = db::Connection::open(path_, db::OpenMode::ReadWrite);
        st.IdNTZ = 1;
        st.IdTest = 12;
        st.TestName = QStringLiteral("Физика");
        return *st.SysDb;
    }
    db::Connection &db() { return *startup::station().SysDb; }
    // The system database moves elsewhere (a copy on a PostgreSQL server):
    // path() and open() name it from now on.
    db::Connection &moveTo(const QString &pathOrUri)
    {
        path_ = pathOrUri;
        return open();
    }

private:
    QTemporaryDir dir_;
    QString path_;
    common::ManualClock clock_;
    common::ScopedClock scopedClock_;
};

// Plays `script` on the windows `body` shows; fails the test when actions
// are left over. Returns what the driver played, for messages.
inline QStringList play(const forms::Script &script, const std::function<void()> &body, bool *finished = nullptr)
{
    forms::ScriptDriver driver(script);
    forms::HeadlessModalShower shower(driver);
    forms::ScopedModalShower scoped(shower);
    try {
        body();
    } catch (const std::exception &e) {
        QTest::qFail(e.what(), __FILE__, __LINE__);
    }
    if (finished)
        *finished = driver.finished();
    return driver.played();
}

// The admission window behind a form a script or a player reaches (throws
// std::bad_cast for another window).
inline admission::ST_frm06 &idw(forms::Form &f) { return dynamic_cast<admission::ST_frm06 &>(f); }
inline const admission::ST_frm06 &idw(const forms::Form &f) { return dynamic_cast<const admission::ST_frm06 &>(f); }
inline admission::ST_frm01 &modeWindow(forms::Form &f) { return dynamic_cast<admission::ST_frm01 &>(f); }

}  // namespace orbita::test
