/*
 * Prepares a test run: settles its control mode, identifies the examinee, marks him as in testing
 * in the system database, and takes that marker back when the run does not begin. IdentifyExaminee
 * goes from the choice in a modal window through the check for a result of today to the marker,
 * and on success leaves its findings in admittedRun(). NoteRunBegun and ReleaseUnstartedRun work
 * from that shared record, so they must come after it and do nothing while it is empty. The
 * examinee himself is held in startup::station(), which is cleared again on each way out without
 * admission.
 */
#include "admission/st_forst.h"

#include "admission/in_testing.h"
#include "admission/messages.h"
#include "admission/outbox.h"
#include "admission/registration.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/random.h"
#include "admission/st_frm01.h"
#include "admission/st_frm06.h"
#include "engine/run_state.h"
#include "forms/modal.h"
#include "startup/station_state.h"

#include <QScopeGuard>

#include <utility>

namespace orbita::admission {

// Settles run.ControlMode from the first three characters of allowedModes, one per mode, "1"
// meaning allowed. The window is shown only when there is a choice to make; otherwise the mode is
// set here without asking.
void ChooseControlMode(engine::TestingRun &run, const QString &allowedModes)
{
    int sum = 0;
    // Characters that are not digits add nothing, and a text shorter than three is read as far as
    // it goes.
    for (int i = 0; i < 3 && i < allowedModes.size(); ++i) {
        const QChar c = allowedModes.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            sum += c.unicode() - '0';
    }
    // A sum of 1 means exactly one "1" among the three, so the first "1" found is the allowed
    // mode. With "010" the index is 1 and the stored mode 2; "110" gives 2 and goes on to the
    // window.
    if (sum == 1) {
        run.ControlMode =
            engine::fromStored<engine::ControlModeKind>(std::int16_t(allowedModes.indexOf(QLatin1Char('1')) + 1));
        return;
    }
    // Nothing chosen is a cancelled start: a window left without a choice
    // (no mode allowed) must not start in the mode of the run before.
    run.ControlMode = engine::ControlModeKind::Cancelled;
    // A sum other than 1 does not prove that a mode is allowed: "000" gives 0 and "020" gives 2,
    // and both end here as Cancelled.
    if (!allowedModes.left(3).contains(QLatin1Char('1')))
        return;
    ST_frm01 &window = ST_frm01::instance(run);
    window.FormaControl = allowedModes;
    try {
        forms::ModalShower::current().showModal(window);
    } catch (...) {
        // The window is released on the failing path too, before the exception goes on to the
        // caller.
        ST_frm01::release();
        throw;
    }
    ST_frm01::release();
}

namespace {

void refuseInTesting(const QString &levelCaption, const QString &name)
{
    tell(text::inTestingRefusal(levelCaption, name), forms::msgbox::Critical, programTitle());
}

// Records the admitted examinee for the registration; before testing, the
// run's journal begins (a failure is logged: the run goes on).
void admitted(const QString &marker, bool marked, IdentifyFor purpose)
{
    const auto &st = startup::station();
    AdmittedRun &run = admittedRun();
    // The journal row starts at 0 and stays so when the journal refuses the entry; NoteRunBegun
    // then has nothing to note.
    run = AdmittedRun{std::int32_t(st.CurrentIdST), marked, marker, 0};
    if (purpose != IdentifyFor::Testing)
        return;
    RunInProgress journal;
    journal.systemDatabase = st.SysDb->source();
    journal.idNTZ = st.IdNTZ;
    journal.idTest = st.IdTest;
    journal.idST = st.CurrentIdST;
    journal.examinee = st.CurrentFio;
    journal.testName = st.TestName;
    journal.marker = marker;
    try {
        run.journalRow = Outbox().begin(journal);
    } catch (const db::DbError &e) {
        qCCritical(lcRegistration).noquote()
            << QStringLiteral("the run of examinee %1 cannot be entered in the journal of runs: error %2: %3")
                   .arg(st.CurrentIdST)
                   .arg(e.number())
                   .arg(e.description());
    }
}

// hasResultToday, tried again while it fails for a reason that passes.
// Throws the last DbError.
bool hasResultTodayWaiting(db::Connection &sysDb, int idNTZ, int idTest, int idST)
{
    const std::int64_t startMs = common::Clock::current().elapsedMs();
    for (int attempt = 1;; ++attempt) {
        try {
            return hasResultToday(sysDb, idNTZ, idTest, idST);
        } catch (const db::DbError &e) {
            // Attempts count from 1, so the check runs at most RetakeCheckAttempts times, and the
            // last failure reaches the caller unchanged.
            if (!IsRetryable(e) || attempt >= RetakeCheckAttempts)
                throw;
            const int seconds = common::Random::current().between(1, 6);
            const std::int64_t spentMs = common::Clock::current().elapsedMs() - startMs;
            // The coming pause is counted before it is taken: with 4000 ms spent and 3 s drawn,
            // 7000 ms is compared with the window. A pause that would end beyond it is not begun.
            if (spentMs + seconds * 1000LL > RetakeCheckWindowSeconds * 1000LL)
                throw;
            qCInfo(lcDb).noquote() << QStringLiteral("the retake check on RTfirst of %1 failed (attempt %2): error "
                                                     "%3: %4; trying again in %5 s")
                                          .arg(sysDb.source())
                                          .arg(attempt)
                                          .arg(e.number())
                                          .arg(e.description())
                                          .arg(seconds);
            forms::letTimePass(seconds * 1000);
        }
    }
}

}  // namespace

// Returns true only when admittedRun() has been filled for the chosen examinee. The marker is
// written last, so a cancel, a failed check or a declined retake has nothing to undo in the
// database.
bool IdentifyExaminee(engine::TestingRun &run, IdentifyFor purpose)
{
    auto &st = startup::station();
    // The previous examinee is cleared before the window opens, so a cancel cannot pass him off as
    // the new choice.
    admittedRun() = AdmittedRun{};
    st.forgetExaminee();
    run.CurrentLevel = 0;
    // Whoever is not admitted leaves no name behind: the window may have
    // set one before a cancel, a refusal or a declined retake.
    bool admittedNow = false;
    const auto forgetUnlessAdmitted = qScopeGuard([&] {
        if (!admittedNow)
            st.forgetExaminee();
    });

    QString levelCaption;
    QString chosenName;
    {
        ST_frm06 &window = ST_frm06::instance();
        try {
            forms::ModalShower::current().showModal(window);
        } catch (...) {
            ST_frm06::release();
            throw;
        }
        // Both texts are copied out before the release, since the refusal message further down
        // still needs them.
        levelCaption = window.personLevelCaption();
        chosenName = window.chosenName();
        ST_frm06::release();
    }
    if (st.CurrentIdST <= 0 || !st.SysDb)
        return false;

    bool repeated = false;
    try {
        repeated = hasResultTodayWaiting(*st.SysDb, st.IdNTZ, st.IdTest, st.CurrentIdST);
    } catch (const db::DbError &e) {
        tell(QStringLiteral("Не удалось проверить, проходил ли тестируемый этот тест сегодня (таблица RTfirst "
                            "системной базы данных).") +
                 CR + CR + reasonForExaminee(e, QStringLiteral("the retake check on RTfirst failed")) + CR + CR +
                 QStringLiteral("Обратитесь к администратору."),
             forms::msgbox::Exclamation, programTitle());
        return false;
    }
    if (repeated && !confirmRetake())
        return false;

    const QString marker = markerFor(st.TestName);
    try {
        switch (markInTesting(*st.SysDb, st.CurrentIdST, marker)) {
        case MarkOutcome::Marked:
            // The purpose decides about the journal: only an admission for testing enters a row
            // there.
            admitted(marker, true, purpose);
            admittedNow = true;
            return true;
        case MarkOutcome::InTesting:
            refuseInTesting(levelCaption, chosenName);
            break;
        case MarkOutcome::Gone:
            tell(QStringLiteral("Тестируемый «") + st.CurrentFio +
                     QStringLiteral("» не найден в системной базе данных (таблица BSTLevel4): его запись удалена.") +
                     CR + QStringLiteral("Повторите выбор или обратитесь к администратору."),
                 forms::msgbox::Exclamation, programTitle());
            break;
        }
    } catch (const db::DbError &e) {
        if (purpose == IdentifyFor::Registration) {
            // The run is over: what the marker guards has passed, and the
            // results must not be lost for it.
            qCWarning(lcRegistration).noquote()
                << QStringLiteral("the in-testing marker of examinee %1 cannot be written before the registration "
                                  "(error %2: %3); the run is registered without it")
                       .arg(st.CurrentIdST)
                       .arg(e.number())
                       .arg(e.description());
            // Recorded as not marked, so that ReleaseUnstartedRun would leave alone a marker this
            // admission did not set.
            admitted(marker, false, purpose);
            admittedNow = true;
            return true;
        }
        tell(QStringLiteral("Не удалось отметить тестируемого в системной базе данных как проходящего тестирование "
                            "(таблица BSTLevel4).") +
                 CR + CR + reasonForExaminee(e, QStringLiteral("the in-testing marker of BSTLevel4 cannot be written")) +
                 CR + CR + QStringLiteral("Повторите попытку или обратитесь к администратору."),
             forms::msgbox::Exclamation, programTitle());
    }
    // Reached after a refusal, a missing examinee row or a marker that could not be written before
    // testing; the scope guard then forgets the examinee.
    return false;
}

void NoteRunBegun()
{
    // Row 0 means no journal entry was made, either because the admission was for registration or
    // because entering it failed.
    const AdmittedRun &run = admittedRun();
    if (run.journalRow <= 0)
        return;
    try {
        Outbox().markBegun(run.journalRow);
    } catch (const db::DbError &e) {
        qCWarning(lcRegistration).noquote()
            << QStringLiteral("the journal of runs cannot note that the run of examinee %1 began: error %2: %3; "
                              "should the station stop during it, its marker is emptied at the next login")
                   .arg(run.idST)
                   .arg(e.number())
                   .arg(e.description());
    }
}

void ReleaseUnstartedRun()
{
    // Taking the record out and leaving an empty one makes a second call harmless: it finds marked
    // false and returns.
    const AdmittedRun admitted = std::exchange(admittedRun(), AdmittedRun{});
    if (!admitted.marked || admitted.idST <= 0)
        return;
    // Only the row, the examinee and the marker text are filled in; the row is 0 when the journal
    // refused the entry, though the marker was set.
    RunInProgress run;
    run.id = admitted.journalRow;
    run.idST = admitted.idST;
    run.marker = admitted.marker;
    Outbox outbox;
    if (auto &sysDb = startup::station().SysDb) {
        ReleaseUnstartedMarker(*sysDb, run, outbox);
        return;
    }
    // The record is already taken, so calling again would not retry; the log entry keeps the
    // examinee and the marker text for whoever empties it by hand.
    qCCritical(lcRegistration).noquote()
        << QStringLiteral("the run of examinee %1 did not begin, but his in-testing marker \"%2\" cannot be emptied: "
                          "the system database is no longer open; orbita-admin release empties it")
               .arg(run.idST)
               .arg(run.marker);
}

}  // namespace orbita::admission
