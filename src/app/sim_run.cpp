/*
 * Plays a line-based script against the station's own windows without a screen and returns a JSON
 * report of what happened. parseSimScript turns the text into SimLine entries; Simulation::run
 * turns those into driver actions, installs a manual clock, a seeded generator and recording
 * wrappers, then shows the login window modally. SimShower runs the window loop and, around the
 * driver's steps, calls back into Simulation, which gathers window states, result captions and
 * table baselines in its members. Those baselines have to be taken before results are registered,
 * because the rows reported as written are the ones above them. Script lines and driver actions
 * correspond one to one, which is how a failure is traced back to its line.
 */
#include "app/sim_run.h"

#include "app/testing_wiring.h"
#include "common/clock.h"
#include "common/random.h"
#include "db/database.h"
#include "engine/answers.h"
#include "engine/judge.h"
#include "engine/run_state.h"
#include "forms/driver.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "forms/modal.h"
#include "forms/services.h"
#include "items/current_item.h"
#include "library/bank_connection.h"
#include "library/library_tree.h"
#include "library/st_first_w.h"
#include "presentation/orb_test.h"
#include "review/tp_print_tz.h"
#include "startup/based_window.h"
#include "startup/station_state.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <random>

namespace orbita::app {

using namespace forms;

namespace {

// The station's testing window services, besides which the protocol files
// written are kept for the report.
class RecordingServices final : public presentation::TestWindowServices {
public:
    // Keeps a reference to the wrapped services, so that object has to outlive this one.
    RecordingServices(presentation::TestWindowServices &station,
                      std::function<void(const engine::ProtocolFile &)> written)
        : station_(station), written_(std::move(written))
    {
    }
    void showHelp(const engine::TestingSession &session) override { station_.showHelp(session); }
    QString writeProtocolFile(const engine::ResultPanelCaptions &panel) override
    {
        // The one service that is not forwarded: the file is written here through the engine,
        // because the interface returns just a name while the report also needs the written flag
        // and the lines. The callback gets the whole ProtocolFile before the name goes back to the
        // window.
        const engine::ProtocolFile file = engine::WriteProtocolFile(panel, startup::station().examineeName());
        written_(file);
        return file.name;
    }
    void showProtocolNote(const QString &heading, const QString &fileName, const QRectF &resultPanel) override
    {
        station_.showProtocolNote(heading, fileName, resultPanel);
    }
    void showReview(engine::TestingSession &session) override { station_.showReview(session); }
    bool identifyExaminee(engine::TestingSession &session) override { return station_.identifyExaminee(session); }
    engine::RegistrationOutcome registerResults(const engine::TestingRun &run, const QString &duration,
                                                const engine::RetryNotice &retrying) override
    {
        return station_.registerResults(run, duration, retrying);
    }
    void answerRecorded(const engine::TestingRun &run) override { station_.answerRecorded(run); }

private:
    presentation::TestWindowServices &station_;
    std::function<void(const engine::ProtocolFile &)> written_;
};

// Notes each system database a login opens before the wiring registers the
// runs kept for it.
class NotingObserver final : public startup::SystemDatabaseObserver {
public:
    NotingObserver(std::function<void()> note, startup::SystemDatabaseObserver &next)
        : note_(std::move(note)), next_(next)
    {
    }
    void systemDatabaseOpened(db::Connection &systemDatabase) override
    {
        // The order matters: next_ may register runs kept from earlier, and a baseline taken after
        // that would already include their keys, so their rows would be missing from the report.
        note_();
        next_.systemDatabaseOpened(systemDatabase);
    }

private:
    std::function<void()> note_;
    startup::SystemDatabaseObserver &next_;
};

// --- reading the script --------------------------------------------------------

[[noreturn]] void lineError(int line, const QString &message)
{
    // The "line N: " prefix is a format others depend on: runSimulation reads the number back out
    // of the message to fill errorLine. Changing the wording here means changing that pattern as
    // well.
    throw ScriptError(QStringLiteral("line %1: %2").arg(line).arg(message));
}

// Returns the word as an int of at least 1. Text that is not a whole number, zero, negatives and
// values too large for an int all end in a script error that names the word, so callers can
// subtract 1 for an index without checking the lower bound.
int positiveNumber(const QString &word, int lineNo, const QString &what)
{
    bool ok = false;
    const int v = word.toInt(&ok);
    if (!ok || v < 1)
        lineError(lineNo, QStringLiteral("\"%1\" is no %2 (a whole number from 1)").arg(word, what));
    return v;
}

// Fills in a copy of the line whose number and text are already set and returns it. w[0] is the
// word "answer" itself, so arguments start at w[1]. Keywords are matched in any letter case, while
// typed text is kept as written. What is checked here needs no item; whether positions exist in
// the item is checked when the answer is given.
SimLine parseAnswer(const QStringList &w, SimLine line)
{
    line.kind = SimLine::Answer;
    const QString usage = QStringLiteral(
        "answer needs right, wrong, all right, all wrong, typed \"text\", choice 1 3, order 2 1 3 or match 1=2 2=1");
    if (w.size() < 2)
        lineError(line.line, usage);
    const QString how = w[1].toLower();
    if (how == QLatin1String("all")) {
        // value(2) gives an empty string when the word is missing, so a bare "answer all" reaches
        // the error below instead of indexing past the list.
        const QString what = w.value(2).toLower();
        if (w.size() != 3 || (what != QLatin1String("right") && what != QLatin1String("wrong")))
            lineError(line.line, QStringLiteral("answer all needs right or wrong (answer all right)"));
        line.answer = what == QLatin1String("right") ? SimLine::Right : SimLine::Wrong;
        line.all = true;
    } else if (how == QLatin1String("right") || how == QLatin1String("wrong")) {
        if (w.size() != 2)
            lineError(line.line, QStringLiteral("answer %1 takes nothing more").arg(how));
        line.answer = how == QLatin1String("right") ? SimLine::Right : SimLine::Wrong;
    } else if (how == QLatin1String("typed")) {
        if (w.size() != 3)
            lineError(line.line, QStringLiteral("answer typed needs one text (in double quotes when it has blanks)"));
        line.answer = SimLine::Typed;
        line.typed = w[2];
    } else if (how == QLatin1String("choice")) {
        if (w.size() < 3)
            lineError(line.line, QStringLiteral("answer choice needs the positions of the options to mark"));
        line.answer = SimLine::Choice;
        for (qsizetype i = 2; i < w.size(); ++i) {
            const int p = positiveNumber(w[i], line.line, QStringLiteral("option position"));
            // A repeated position is refused rather than ignored, since marking the same option
            // twice has no meaning of its own.
            if (line.numbers.contains(p))
                lineError(line.line, QStringLiteral("option %1 is named twice").arg(p));
            line.numbers.append(p);
        }
    } else if (how == QLatin1String("order")) {
        if (w.size() < 3)
            lineError(line.line, QStringLiteral("answer order needs the number of each element as shown"));
        line.answer = SimLine::Order;
        for (qsizetype i = 2; i < w.size(); ++i)
            line.numbers.append(positiveNumber(w[i], line.line, QStringLiteral("element number")));
        // Checks a sorted copy because the order typed is the answer itself: entry i is the number
        // that element i is to get. "order 2 1 3" sorts to 1 2 3 and passes; "order 1 3 3" fails
        // at k = 1, where 3 is found instead of 2.
        QList<int> sorted = line.numbers;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < sorted.size(); ++k) {
            if (sorted[k] != k + 1)
                lineError(line.line, QStringLiteral("the numbers of answer order must be 1 to %1, each once")
                                         .arg(sorted.size()));
        }
    } else if (how == QLatin1String("match")) {
        if (w.size() < 3)
            lineError(line.line, QStringLiteral("answer match needs pairs left=right (1=2)"));
        line.answer = SimLine::Match;
        for (qsizetype i = 2; i < w.size(); ++i) {
            const QStringList lr = w[i].split(QLatin1Char('='));
            if (lr.size() != 2)
                lineError(line.line, QStringLiteral("\"%1\" is no pair left=right (1=2)").arg(w[i]));
            const int l = positiveNumber(lr[0], line.line, QStringLiteral("left position"));
            const int r = positiveNumber(lr[1], line.line, QStringLiteral("right position"));
            // A left entry and a right entry may each occur in one pair at most. "1=2 2=1" is
            // accepted, since the sides are compared separately; "1=2 3=2" is refused because
            // right entry 2 is taken.
            for (const auto &p : line.pairs) {
                if (p.first == l || p.second == r)
                    lineError(line.line, QStringLiteral("an entry of \"%1\" is already paired").arg(w[i]));
            }
            line.pairs.append({l, r});
        }
    } else {
        lineError(line.line, usage);
    }
    return line;
}

// --- reporting ---------------------------------------------------------------------

QJsonObject controlState(const Control &c)
{
    QJsonObject o;
    o[QStringLiteral("name")] = c.displayName();
    o[QStringLiteral("kind")] = kindName(c.kind());
    switch (c.kind()) {
    case Kind::TextBox:
    case Kind::ComboBox:
        o[QStringLiteral("text")] = reportedText(c);
        break;
    default:
        // An empty caption is left out, so a missing "caption" key means that the control has no
        // text.
        if (!c.text().isEmpty())
            o[QStringLiteral("caption")] = c.text();
    }
    switch (c.kind()) {
    case Kind::CheckBox:
        o[QStringLiteral("value")] = static_cast<const CheckBox &>(c).value();
        break;
    case Kind::OptionButton:
        o[QStringLiteral("value")] = static_cast<const OptionButton &>(c).value();
        break;
    case Kind::ComboBox:
    case Kind::ListBox: {
        const auto &list = static_cast<const ListControl &>(c);
        o[QStringLiteral("value")] = list.listIndex();
        QJsonArray items;
        for (const ListItem &it : list.items())
            items.append(it.text);
        o[QStringLiteral("items")] = items;
        break;
    }
    case Kind::Tree: {
        const auto &tree = static_cast<const Tree &>(c);
        // With no node selected the index is negative and must not be passed to node(); the
        // "value" key is then absent.
        if (tree.selectedNode() >= 0)
            o[QStringLiteral("value")] = tree.node(tree.selectedNode()).key;
        break;
    }
    case Kind::StatusBar: {
        const auto &bar = static_cast<const StatusBar &>(c);
        QJsonArray panels;
        // A non-empty simple text takes the first place in the array and moves the panels up by
        // one, so an index here equals the panel number just when there is no simple text.
        if (!bar.simpleText().isEmpty())
            panels.append(bar.simpleText());
        for (int i = 0; i < bar.panelCount(); ++i)
            panels.append(bar.panelText(i));
        o[QStringLiteral("value")] = panels;
        break;
    }
    default:
        break;
    }
    o[QStringLiteral("enabled")] = c.isEnabledInForm();
    return o;
}

// Formats a colour whose red is in the lowest byte and blue in the third, so the bytes come out in
// the reverse of their order in the number: 0x0080FF gives FF, 80, 00 and thus "#FF8000". The
// width of 2 with a zero fill keeps small components at two digits.
QString colorText(Color c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// What the review shows of the answers: per numbered circle shown, the
// number given, the right number beside it and the colours; the signs
// drawn beside the options.
QJsonObject reviewState(const review::TP_PrintTZ &window)
{
    const presentation::ReviewSurface &surface = window.surface();
    const presentation::ItemSurface &items = surface.items();
    QJsonArray circles;
    // Hidden circles are skipped, so a position in the array says nothing about the circle; the
    // "index" field keeps its real number.
    for (int i = 0; i < presentation::SurfaceMembers; ++i) {
        if (!items.circleFrame(i).isShown())
            continue;
        QJsonObject o;
        o[QStringLiteral("index")] = i;
        o[QStringLiteral("Nom")] = items.number(i).caption();
        o[QStringLiteral("CircBorder")] = colorText(items.circle(i).borderColor());
        const Label &right = surface.trueNumber(i);
        // The right number is reported where the window really displays it; without the two True
        // keys the reader knows that none was shown beside this circle.
        if (right.isShown()) {
            o[QStringLiteral("TrueNom")] = right.caption();
            o[QStringLiteral("TrueNomColor")] = colorText(right.foreColor());
        }
        circles.append(o);
    }
    QJsonArray signs;
    for (const presentation::DrawnSigns &d : surface.signs()) {
        QJsonObject o;
        o[QStringLiteral("option")] = d.option;
        o[QStringLiteral("marks")] = d.marks;
        o[QStringLiteral("on")] = d.inSignBox ? QStringLiteral("PctForMark(%1)").arg(d.option) : QStringLiteral("PctCloseOpen");
        signs.append(o);
    }
    return {{QStringLiteral("row"), window.currentRow()}, {QStringLiteral("circles"), circles},
            {QStringLiteral("signs"), signs}};
}

// Describes a window as the user sees it: controls that are hidden and timers are left out.
// Message boxes add their prompt and the review window adds its circles and signs, both recognised
// by their dynamic type.
QJsonObject formState(const Form &form)
{
    QJsonObject o;
    o[QStringLiteral("name")] = form.name();
    o[QStringLiteral("caption")] = form.caption();
    if (auto *box = dynamic_cast<const MessageBox *>(&form))
        o[QStringLiteral("prompt")] = box->prompt();
    QJsonArray controls;
    for (const Control *c : form.controls()) {
        if (c->kind() == Kind::Timer || !c->isShown())
            continue;
        controls.append(controlState(*c));
    }
    o[QStringLiteral("controls")] = controls;
    if (auto *review = dynamic_cast<const review::TP_PrintTZ *>(&form))
        o[QStringLiteral("review")] = reviewState(*review);
    return o;
}

// Tests for null before converting, because a null variant can still carry a type, and conversion
// could then yield that type's default value instead of a JSON null.
QJsonValue jsonOf(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    return QJsonValue::fromVariant(v);
}

// Turns the run's data into JSON. Simulation::run copies these keys to the top level of the
// report, so a key added here must not clash with one already set there.
QJsonObject runState(const engine::TestingRun &run)
{
    QJsonObject o;
    o[QStringLiteral("ControlMode")] = engine::stored(run.ControlMode);
    o[QStringLiteral("SelectionMode")] = engine::stored(run.SelectionMode);
    QJsonArray list;
    for (const engine::RunItem &r : run.RunList) {
        QJsonObject row;
        row[QStringLiteral("Id")] = r.Id;
        row[QStringLiteral("Decisive")] = jsonOf(r.Decisive);
        row[QStringLiteral("Mera1")] = jsonOf(r.Mera1);
        row[QStringLiteral("Measure")] = jsonOf(r.Measure);
        row[QStringLiteral("Result")] = engine::markerText(r.Result);
        row[QStringLiteral("Shown")] = r.Shown;
        row[QStringLiteral("Done")] = r.Done;
        row[QStringLiteral("Level")] = r.Level;
        list.append(row);
    }
    o[QStringLiteral("RunList")] = list;
    QJsonArray result;
    for (const QString &s : run.RunResult)
        result.append(s);
    o[QStringLiteral("RunResult")] = result;
    QJsonArray wrong;
    for (const engine::WrongAnswerRow &w : run.WrongAnswers) {
        QJsonArray row;
        for (const QString &s : w)
            row.append(s);
        wrong.append(row);
    }
    o[QStringLiteral("WrongAnswers")] = wrong;
    return o;
}

// --- the generator -----------------------------------------------------------------

// A Mersenne Twister whose every seeding is mixed with the run's seed: the
// station reseeds from the clock, which stands still at the same moment in
// every run of a script, so the draws repeat for one seed and differ between
// seeds.
class SeededRandom final : public common::Random {
public:
    // base_ is declared before engine_ and set before seed() uses it. Seeding with 0 makes the
    // product 0, so the generator starts from base_ itself until someone reseeds it.
    explicit SeededRandom(std::uint64_t base) : base_(base) { seed(0); }
    double next() override { return std::generate_canonical<double, 53>(engine_); }
    // The multiplication is done before the XOR and wraps modulo 2^64, which is well defined for
    // unsigned numbers. The same s with the same base gives the same sequence, while another base
    // changes the engine's seed for the same s.
    void seed(std::uint64_t s) override { engine_.seed(s * 0x9E3779B97F4A7C15ull ^ base_); }

private:
    std::uint64_t base_;
    std::mt19937_64 engine_;
};

// --- running -----------------------------------------------------------------------

class Simulation;

// Shows forms headless as HeadlessModalShower does, telling the simulation
// which windows are shown and when the user is about to act on them.
class SimShower final : public ModalShower {
public:
    // Both references belong to Simulation::run, where the driver is declared before the shower
    // and so outlives it.
    SimShower(ScriptDriver &driver, Simulation &sim) : driver_(driver), sim_(sim) {}

protected:
    void run(Form &form) override;

private:
    ScriptDriver &driver_;
    Simulation &sim_;
};

// Holds everything gathered while one script is played. It is good for a single run(): the action
// lines, windows and files are appended to and not cleared, so a second call would mix the two
// runs.
class Simulation {
public:
    Simulation(const std::vector<SimLine> &lines, const SimOptions &options) : lines_(lines), options_(options) {}

    SimOutcome run();

    // A window is shown (its entry in the report, in the order shown) and
    // first seen by the user (its state then).
    int windowShown(const Form &form);
    void windowSeen(int entry, const Form &form);
    // Before each action: the result panel, while one is shown.
    void beforeAction(const ModalShower &shower);

private:
    void openTest(Form &form, int testId);
    void answer(Form &form, const SimLine &line);
    void answerAll(Form &form, const SimLine &line);
    void click(Form &form, const ControlRef &ref);
    void clickElement(Form &form, const presentation::ItemSurface &surface, int index);
    void clickDone(presentation::ORB_Test &window);
    int lineOfAction(qsizetype position) const;
    QString lineText(int line) const;
    void noteSystemDatabase();
    QJsonObject rowsWritten() const;

    // The script and the options are referenced, not copied. The actions built in run() also refer
    // to single lines, so the vector must stay unchanged while the script plays.
    const std::vector<SimLine> &lines_;
    const SimOptions &options_;
    std::vector<int> actionLines_;  // the script line of each action (0: the closing one)
    // Set while run() is playing and null otherwise; the click and answer methods need it set.
    ScriptDriver *driver_ = nullptr;
    // Entries are added at the end and replaced in place but not removed, which keeps the index
    // handed out by windowShown valid.
    QJsonArray windows_;
    QJsonArray protocolFiles_;
    QJsonArray itogi_;
    bool resultShown_ = false;
    // Per system database opened in the run: the highest keys of the result
    // tables when it was first seen open.
    struct Baseline {
        // Both lists run parallel to resultTables: position 0 belongs to its first table and
        // position 1 to its second.
        QVariantList maxKey;
        QList<bool> present;
    };
    // The key is the source the database was opened from, because rowsWritten uses it to open the
    // database again.
    QMap<QString, Baseline> baselines_;
};

void SimShower::run(Form &form)
{
    // Program::current() is asked for just when a program is installed, so the order of the two
    // conditions matters. The unload uses the program-end mode, and a window that refuses it
    // becomes an error, since no action is left in the script to close it.
    if (Program::installed() && Program::current().ended()) {
        // The station is closing at the script's end, but code below the
        // closed windows went on and showed another: it closes at once, as
        // every window does when the program ends.
        if (!form.unload(UnloadMode::AppWindows))
            throw ScriptError(QStringLiteral("%1 refused to close at the end of the script").arg(describeForm(form)));
        return;
    }
    // The entry is taken before the window is activated. If activation shows another window, that
    // one gets a later entry and the report keeps the order of showing.
    const int entry = sim_.windowShown(form);
    bool seen = false;
    for (;;) {
        activateTopIfNeeded();
        // The state is recorded once, after the first activation, so it includes whatever the
        // window's activation code filled in and precedes the first user action.
        if (!seen) {
            sim_.windowSeen(entry, form);
            seen = true;
        }
        // Either the activation or the previous step may have closed the window, so this is tested
        // before a further action is spent on it. Actions left over then go to the window that
        // shows next or was below.
        if (!form.isLoaded())
            return;
        // Must come before the step: the step may press the button that closes the result panel or
        // registers results, and what was visible until then could no longer be read.
        sim_.beforeAction(*this);
        driver_.step(form);
    }
}

// Reserves a place in the report with name and caption; windowSeen later replaces it with the full
// state. If activation throws, this short entry is what remains. Returns -1 when windows are not
// recorded, a value that windowSeen ignores.
int Simulation::windowShown(const Form &form)
{
    if (!options_.recordWindows)
        return -1;
    QJsonObject o;
    o[QStringLiteral("name")] = form.name();
    o[QStringLiteral("caption")] = form.caption();
    windows_.append(o);
    return int(windows_.size() - 1);
}

void Simulation::windowSeen(int entry, const Form &form)
{
    if (entry >= 0 && entry < windows_.size())
        windows_[entry] = formState(form);
}

// The result tables whose new rows the report lists, with their keys.
const std::pair<const char *, const char *> resultTables[] = {{"RTfirst", "ns"}, {"RTsecond", "idRT"}};

// Called when a login opens a system database and again before each action. The first call that
// finds a given source fixes its baseline; later calls return early, since measuring again would
// hide the rows written in between.
void Simulation::noteSystemDatabase()
{
    const startup::StationState &st = startup::station();
    if (!st.SysDb || baselines_.contains(st.SysDb->source()))
        return;
    // The highest key of each table before anything is registered: the rows
    // above it are the ones this run writes.
    Baseline b;
    for (const auto &[table, key] : resultTables) {
        try {
            auto rs = st.SysDb->query(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table)));
            // On an empty table MAX gives a null, which is kept as such with present set to true.
            // rowsWritten then takes it to mean that all rows in the table are new.
            b.maxKey.append(rs->eof() ? QVariant() : rs->value(0));
            b.present.append(true);
            rs->close();
        } catch (const db::DbError &) {
            // A system database without the table: nothing to list from it.
            b.maxKey.append(QVariant());
            b.present.append(false);
        }
    }
    baselines_.insert(st.SysDb->source(), b);
}

// Reads the new rows back through fresh read-only connections. Rows from several databases go into
// one array per table, database after database, and a table with nothing new still appears with an
// empty array.
QJsonObject Simulation::rowsWritten() const
{
    QJsonObject out;
    // The bound is the number of entries in resultTables and has to grow with it.
    for (int t = 0; t < 2; ++t) {
        const auto &[table, key] = resultTables[t];
        QJsonArray rows;
        for (auto it = baselines_.cbegin(); it != baselines_.cend(); ++it) {
            if (!it.value().present.at(t))
                continue;
            try {
                auto c = db::Connection::open(it.key(), db::OpenMode::ReadOnly);
                const QVariant max = it.value().maxKey.at(t);
                const QString order = QStringLiteral(" ORDER BY %1").arg(QLatin1String(key));
                // A null maximum needs a query of its own, because in SQL a comparison with NULL
                // is not true for any row and would list nothing. With a maximum of 41 the second
                // query returns the rows from key 42 on.
                auto rs = max.isNull() ? c->query(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)) + order)
                                       : c->query(QStringLiteral("SELECT * FROM %1 WHERE %2 > ?")
                                                          .arg(QLatin1String(table), QLatin1String(key)) + order,
                                                  {max});
                for (; !rs->eof(); rs->moveNext()) {
                    QJsonObject row;
                    for (int i = 0; i < rs->fieldCount(); ++i)
                        row[rs->column(i).name] = jsonOf(rs->value(i));
                    rows.append(row);
                }
                rs->close();
                c->close();
            } catch (const db::DbError &) {
                // A database that cannot be read back lists no rows.
            }
        }
        out[QLatin1String(table)] = rows;
    }
    return out;
}

// Takes what the coming action might destroy or alter: first the table baselines, then the
// captions of the result panel.
void Simulation::beforeAction(const ModalShower &shower)
{
    noteSystemDatabase();
    // Looks through all open forms, not just the top one, so the panel is also found while a
    // message box lies over the testing window.
    for (const Form *f : shower.openForms()) {
        const auto *window = dynamic_cast<const presentation::ORB_Test *>(f);
        if (!window || !window->pctRezultTesting().isShown())
            continue;
        QJsonArray captions;
        for (int i = 0; i < presentation::ItogiCount; ++i) {
            const Label &label = window->itogi(presentation::Itogi(i));
            // A hidden label adds an empty text instead of being skipped, so an array position
            // still equals the Itogi number.
            captions.append(label.isShown() ? label.caption() : QString());
        }
        // Replaces the earlier captions, so the report ends up with the panel as it was before the
        // last action that found it showing.
        itogi_ = captions;
        resultShown_ = true;
    }
}

// Maps a driver position, counted from 1, to the script line: position 3 reads actionLines_[2]. It
// returns 0 for a position outside the list and for the closing action, whose stored line is 0.
int Simulation::lineOfAction(qsizetype position) const
{
    if (position < 1 || position > qsizetype(actionLines_.size()))
        return 0;
    return actionLines_[size_t(position - 1)];
}

QString Simulation::lineText(int line) const
{
    for (const SimLine &l : lines_) {
        if (l.line != line)
            continue;
        // A line that typed into a secret box is quoted with the text masked.
        for (qsizetype n = 1; driver_ && n <= qsizetype(actionLines_.size()); ++n)
            if (actionLines_[size_t(n - 1)] == line && driver_->typedSecret(n))
                return l.action.describeMasked();
        return l.text;
    }
    return QString();
}

// Sends the click through the driver, so clicks made on behalf of an answer take the same route as
// other simulated actions.
void Simulation::click(Form &form, const ControlRef &ref)
{
    Action a;
    a.type = Action::Click;
    a.target = ref;
    driver_->perform(form, a);
}

// A click on element i of an ordering or matching item: on its number, or
// on its circle where the number takes no clicks.
void Simulation::clickElement(Form &form, const presentation::ItemSurface &surface, int index)
{
    // For a matching item the index runs over both columns: with 3 elements, 0 to 2 are the left
    // ones and 3 to 5 the right ones.
    const Label &number = surface.number(index);
    click(form, number.isShown() && number.isEnabledInForm() ? number.ref() : surface.circleFrame(index).ref());
}

// Finishes an item with the Answer button or, where the window hides it, with Next.
void Simulation::clickDone(presentation::ORB_Test &window)
{
    const Button &judge = window.cmdTest(presentation::TestButton::Answer);
    click(window, judge.isShown() ? judge.ref() : window.cmdTest(presentation::TestButton::Next).ref());
}

// Opens a test by finding its node in the library tree of the main window. Ids that do not match
// are collected along the way, so the error can list which tests today's library does have.
void Simulation::openTest(Form &form, int testId)
{
    auto *main = dynamic_cast<library::St_FirstW *>(&form);
    if (!main)
        throw FormsError(QStringLiteral("test needs the main window with the library tree"));
    auto &tree = main->tree();
    QStringList ids;
    for (int n = 0; n < tree.nodeCount(); ++n) {
        const TreeNode &node = tree.node(n);
        if (node.tag != QLatin1String(library::TestNodeTag))
            continue;
        const int id = library::testIdOfKey(node.key);
        if (id == testId) {
            // The double click is aimed at the tree as a whole, so the node has to be selected
            // first.
            form.userSelectNode(tree, n, true);
            Action a;
            a.type = Action::DblClick;
            a.target = tree.ref();
            driver_->perform(form, a);
            // Leaves the loop at once, because the double click may have run code that changed the
            // window and its tree.
            return;
        }
        ids.append(QString::number(id));
    }
    throw FormsError(QStringLiteral("today's library has no test %1 (it has %2)")
                         .arg(testId)
                         .arg(ids.isEmpty() ? QStringLiteral("none") : ids.join(QStringLiteral(", "))));
}

// The answer a line gives in so many words: the text typed, the options
// marked, the numbers of the elements, the pairs.
engine::PlannedAnswer plannedFromLine(const items::CurrentItem &item, const SimLine &line)
{
    const int n = item.ElemCount;
    // Checks the upper bound alone; the parser has already refused positions below 1.
    const auto position = [&](int p, const QString &what) {
        if (p > n)
            throw FormsError(QStringLiteral("item %1 has no %2 %3 (it has %4)").arg(item.IdTZ).arg(what).arg(p).arg(n));
    };
    engine::PlannedAnswer planned;
    switch (line.answer) {
    case SimLine::Typed:
        planned.typed = line.typed;
        break;
    case SimLine::Choice:
        planned.marks = QList<bool>(n, false);
        for (int p : line.numbers) {
            position(p, QStringLiteral("option"));
            planned.marks[p - 1] = true;
        }
        break;
    case SimLine::Order:
        // More numbers than elements is an error, but fewer are let through: "order 2 1" on an
        // item of 3 elements leaves the third without a number.
        if (line.numbers.size() > n)
            throw FormsError(QStringLiteral("item %1 has %2 elements, not %3").arg(item.IdTZ).arg(n).arg(line.numbers.size()));
        planned.numbers = line.numbers;
        break;
    case SimLine::Match:
        for (const auto &[l, r] : line.pairs) {
            position(l, QStringLiteral("left entry"));
            position(r, QStringLiteral("right entry"));
            // Converts positions to element indexes, the right column following the n left ones.
            // With n = 3 the pair 1=2 gives li = 0 and ri = 3 + 2 - 1 = 4. The element of the
            // numbered column goes first, giving (0, 4) or (4, 0), because answer() clicks the
            // pair in that order.
            const int li = l - 1, ri = n + r - 1;
            planned.pairs.append(engine::NumberedColumn(item) == 0 ? std::pair{li, ri} : std::pair{ri, li});
        }
        break;
    default:
        break;
    }
    return planned;
}

QString markerName(engine::ResultMarker m)
{
    switch (m) {
    case engine::ResultMarker::Right: return QStringLiteral("right");
    case engine::ResultMarker::Wrong: return QStringLiteral("wrong");
    case engine::ResultMarker::Skipped: return QStringLiteral("incomplete (skipped)");
    case engine::ResultMarker::NotJudged: break;
    }
    return QStringLiteral("not judged");
}

// Gives one answer in three stages: it plans the answer, enters it into the window by simulated
// actions according to the item's kind, and then presses the button that completes the item.
// Nothing is clicked before the plan has passed its checks.
void Simulation::answer(Form &form, const SimLine &line)
{
    auto *window = dynamic_cast<presentation::ORB_Test *>(&form);
    if (!window)
        throw FormsError(QStringLiteral("answer needs the testing window with an item"));
    const presentation::ItemSurface &surface = window->surface();
    if (!surface.area().isShown())
        throw FormsError(QStringLiteral("the testing window shows no item to answer"));
    const items::CurrentItem &item = window->session().item;
    const items::ItemKind kind = item.TypeTZ;
    const int n = item.ElemCount;
    const bool right = line.answer == SimLine::Right;
    const bool derived = line.answer == SimLine::Right || line.answer == SimLine::Wrong;
    engine::PlannedAnswer planned;
    if (derived) {
        planned = right ? engine::RightAnswer(item) : engine::WrongAnswer(item);
        const engine::ResultMarker expected = right ? engine::ResultMarker::Right : engine::ResultMarker::Wrong;
        // The engine returns the best answer it found, which may fall short of the one wanted;
        // giving it anyway would make the script test something else. Kinds that take no answer
        // are let past here and get their own message at the end of the branches below.
        if (planned.marker != expected && items::takesAnswer(kind))
            throw FormsError(QStringLiteral("item %1 (kind %2) has no %3 answer to give (the best found is %4)")
                                 .arg(item.IdTZ)
                                 .arg(items::kindCode(kind))
                                 .arg(right ? QStringLiteral("right") : QStringLiteral("wrong"),
                                      markerName(planned.marker)));
    } else {
        // Indexed by line.answer, so the order must follow the values of that enumeration. The
        // first two are empty because right and wrong answers are handled in the branch above.
        static const char *const words[] = {"", "", "typed", "choice", "order", "match"};
        const bool fits = (line.answer == SimLine::Typed && items::isOpenAnswerKind(kind)) ||
                          (line.answer == SimLine::Choice && items::isChoiceKind(kind)) ||
                          (line.answer == SimLine::Order && items::isOrderingKind(kind)) ||
                          (line.answer == SimLine::Match && items::isMatchingKind(kind));
        if (!fits)
            throw FormsError(QStringLiteral("answer %1 does not fit item %2, which is of kind %3")
                                 .arg(QLatin1String(words[line.answer]))
                                 .arg(item.IdTZ)
                                 .arg(items::kindCode(kind)));
        planned = plannedFromLine(item, line);
    }

    if (items::isOpenAnswerKind(kind)) {
        Action a;
        a.type = Action::TypeText;
        a.target = surface.answerBox().ref();
        a.text = planned.typed;
        a.flag = true;
        driver_->perform(form, a);
    } else if (items::isChoiceKind(kind)) {
        for (int i = 0; i < n; ++i) {
            // An option left unmarked needs no click, even where its box is hidden.
            if (!planned.marks.value(i) && surface.check(i).value() != 1)
                continue;
            Action a;
            a.type = Action::Check;
            a.target = surface.check(i).ref();
            a.flag = planned.marks.value(i);
            driver_->perform(form, a);
        }
    } else if (items::isOrderingKind(kind)) {
        // Numbers given before are taken back first: clicking the element
        // numbered 1 clears every number.
        for (int i = 0; i < n; ++i) {
            if (surface.number(i).caption().trimmed() == QLatin1String("1")) {
                clickElement(form, surface, i);
                // Stops at the first hit, since that click changes the very captions this loop is
                // reading.
                break;
            }
        }
        // Clicks the elements in the order of the numbers they are to get, not in the order shown.
        // For the plan 2 1 3 the search finds 1 at index 1, 2 at index 0 and 3 at index 2, so the
        // second element is clicked first, then the first, then the third.
        for (int k = 1; k <= planned.numbers.size(); ++k) {
            const auto i = planned.numbers.indexOf(k);
            if (i < 0)
                throw FormsError(QStringLiteral("item %1: no element is to have the number %2").arg(item.IdTZ).arg(k));
            clickElement(form, surface, int(i));
        }
    } else if (items::isMatchingKind(kind)) {
        for (const auto &[from, to] : planned.pairs) {
            clickElement(form, surface, from);
            clickElement(form, surface, to);
        }
    } else {
        throw FormsError(QStringLiteral("item %1 is of kind %2, which takes no answer")
                             .arg(item.IdTZ)
                             .arg(items::kindCode(kind)));
    }
    clickDone(*window);
}

// Answers item after item, going on after each verdict, until the result
// panel is shown.
void Simulation::answerAll(Form &form, const SimLine &line)
{
    auto *window = dynamic_cast<presentation::ORB_Test *>(&form);
    if (!window)
        throw FormsError(QStringLiteral("the testing window shows neither an item nor the result"));
    // Asks whether the window is loaded before looking at its panel, so a window that has been
    // closed counts as ended. It is a function because the state changes with each answer and has
    // to be read afresh.
    const auto ended = [window] { return !window->isLoaded() || window->pctRezultTesting().isShown(); };
    const Button &judge = window->cmdTest(presentation::TestButton::Answer);
    const Button &next = window->cmdTest(presentation::TestButton::Next);
    // More answers than any run can take mean that the run does not end.
    for (int answers = 0; answers < 100000; ++answers) {
        if (ended())
            return;
        if (!window->surface().area().isShown())
            throw FormsError(QStringLiteral("the testing window shows neither an item nor the result"));
        // Plans the answer for the item now shown, so "all right" or "all wrong" stops with an
        // error at the first item that has no such answer.
        answer(form, line);
        // The answer just given may have been the last one, so this has to be asked before Next is
        // touched.
        if (ended())
            return;
        // With verdicts shown, "Следующее" moves on.
        if (judge.isShown() && next.isShown() && next.isEnabledInForm())
            click(form, next.ref());
    }
    throw FormsError(QStringLiteral("the run did not end after 100000 answers"));
}

// Builds the driver script, plays it from the login window on, and assembles the report whether or
// not playing failed. Exceptions thrown while playing become the report's error; those thrown
// while the script is being built reach the caller.
SimOutcome Simulation::run()
{
    SimOutcome outcome;
    // The actions, each remembered with its line.
    Script script;
    for (const SimLine &line : lines_) {
        switch (line.kind) {
        case SimLine::FormsAction:
            if (line.action.type == Action::Call) {
                // Code of a caller in this process (tests).
                script.call(line.action.call, line.action.note.isEmpty() ? line.text : line.action.note);
            } else {
                script.append(Script::parse(line.text));
            }
            break;
        case SimLine::Test: {
            const int id = line.testId;
            // The id is captured by value because the local ends with this case. The answer
            // actions below capture the line by reference instead, which holds because lines_
            // outlives the playing.
            script.call([this, id](Form &f) { openTest(f, id); }, line.text);
            break;
        }
        case SimLine::Answer:
            if (line.all)
                script.call([this, &line](Form &f) { answerAll(f, line); }, line.text);
            else
                script.call([this, &line](Form &f) { answer(f, line); }, line.text);
            break;
        case SimLine::Record:
            script.call(
                [this](Form &f) {
                    if (options_.recordWindows)
                        windows_.append(formState(f));
                },
                line.text);
            break;
        }
        // Shared by all cases: one action was added above, so one line number is added here.
        // lineOfAction depends on the two lists staying in step.
        actionLines_.push_back(line.line);
    }
    // When the last line has been played, the station closes as at the
    // program's end.
    script.call([](Form &) { Program::current().end(); }, QStringLiteral("end of the script"));
    // The closing action has no script line. The 0 is what later makes an error there read "the
    // end of the script".
    actionLines_.push_back(0);
    // Leaves out the closing action: a script of 3 lines makes 4 actions, of which 3 are the
    // user's.
    const qsizetype userActions = script.size() - 1;

    // Without a valid time in the options the run starts from the present moment, so scripts that
    // depend on the date need options.now to be repeatable.
    QDateTime start = options_.now.isValid() ? options_.now : QDateTime::currentDateTime();
    // The clock is created before the driver, which keeps its address, and the Scoped objects put
    // their replacements in force for as long as this function runs.
    common::ManualClock clock(start);
    common::ScopedClock useClock(clock);
    SeededRandom random(options_.seed);
    common::ScopedRandom useRandom(random);
    HeadlessServices services;
    ScriptDriver driver(script, &clock);
    // Has to be set before the login window is shown, because the actions for tests and answers go
    // through this pointer.
    driver_ = &driver;
    SimShower shower(driver, *this);
    ScopedModalShower useShower(shower);
    ScopedTesting testing;
    // The rows a login's registration of kept runs adds are listed too.
    NotingObserver observer([this] { noteSystemDatabase(); }, testing);
    // The protocol files written, for the report.
    RecordingServices windowServices(testing, [this](const engine::ProtocolFile &p) {
        protocolFiles_.append(QJsonObject{{QStringLiteral("name"), p.name},
                                          {QStringLiteral("written"), p.written},
                                          {QStringLiteral("lines"), QJsonArray::fromStringList(p.lines)}});
    });
    testing.setWindowServices(windowServices);

    QString error;
    int errorLine = 0;
    try {
        startup::BasedWindow::Options windowOptions;
        windowOptions.journal = options_.journal;
        windowOptions.observer = &observer;
        startup::BasedWindow login([&testing] { return std::make_unique<library::St_FirstW>(&testing); },
                                   windowOptions);
        // Returns when the login window has closed; the whole script is played inside this call,
        // including windows that are opened from it.
        shower.showModal(login);
        // Closing early raises no exception, so it is detected by counting. Here position() is the
        // last action played and the line at fault is the next one: if 2 of 5 actions were played,
        // the third is named.
        if (driver.position() < userActions) {
            errorLine = lineOfAction(driver.position() + 1);
            error = QStringLiteral("line %1 (%2): the station closed before this line was played")
                        .arg(errorLine)
                        .arg(lineText(errorLine));
        }
    } catch (const std::exception &e) {
        QString message;
        if (auto *fe = dynamic_cast<const FormsError *>(&e))
            message = fe->message();
        else if (auto *de = dynamic_cast<const db::DbError *>(&e))
            message = QStringLiteral("data error %1: %2").arg(de->number()).arg(de->description());
        else
            message = QString::fromLocal8Bit(e.what());
        // The driver numbers its actions; the report names the line instead.
        static const QRegularExpression actionPrefix(QStringLiteral("^action \\d+ \\(.*?\\) on "));
        // When an action fails, position() already counts that action, so unlike above no 1 is
        // added.
        errorLine = lineOfAction(driver.position());
        const bool onWindow = message.contains(actionPrefix);
        message.remove(actionPrefix);
        const QString where = errorLine > 0 ? QStringLiteral("line %1 (%2)").arg(errorLine).arg(lineText(errorLine))
                                            : QStringLiteral("the end of the script");
        error = onWindow ? QStringLiteral("%1 on %2").arg(where, message) : QStringLiteral("%1: %2").arg(where, message);
    }
    // The driver is a local of this function. The pointer is cleared after the error has been
    // worded, because lineText needs it to know which typed texts to mask.
    driver_ = nullptr;

    QJsonObject report;
    report[QStringLiteral("ok")] = error.isEmpty();
    if (!error.isEmpty()) {
        report[QStringLiteral("error")] = error;
        report[QStringLiteral("errorLine")] = errorLine;
    }
    if (options_.recordWindows)
        report[QStringLiteral("windows")] = windows_;
    // Read from the testing session after the windows are gone, also when the run broke off, so
    // the report shows how far it got.
    const QJsonObject state = runState(testing.session().run);
    for (auto it = state.begin(); it != state.end(); ++it)
        report[it.key()] = it.value();
    // An empty array stands for a result panel that was not seen in the run, as against captions
    // that are present but blank.
    report[QStringLiteral("LblItogi")] = resultShown_ ? QJsonValue(itogi_) : QJsonValue(QJsonArray());
    report[QStringLiteral("rowsWritten")] = rowsWritten();
    report[QStringLiteral("protocolFiles")] = protocolFiles_;
    QJsonArray played;
    for (const QString &p : driver.played())
        played.append(p);
    report[QStringLiteral("played")] = played;

    outcome.ok = error.isEmpty();
    outcome.error = error;
    outcome.errorLine = errorLine;
    outcome.report = report;
    return outcome;
}

}  // namespace

// Parses the whole script before anything is played, so a mistake in the last line stops it from
// starting. The first faulty line throws a ScriptError that carries its number.
std::vector<SimLine> parseSimScript(const QString &text)
{
    std::vector<SimLine> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString trimmed = raw.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        SimLine line;
        // Blank lines and comments are skipped but still counted, so the number matches what an
        // editor shows.
        line.line = int(i + 1);
        line.text = trimmed;
        const QStringList w = forms::ScriptWords(trimmed, line.line);
        const QString first = w.value(0).toLower();
        if (first == QLatin1String("answer")) {
            out.push_back(parseAnswer(w, line));
        } else if (first == QLatin1String("test")) {
            if (w.size() != 2)
                lineError(line.line, QStringLiteral("test needs the id of a test (test 11)"));
            line.kind = SimLine::Test;
            line.testId = positiveNumber(w[1], line.line, QStringLiteral("test id"));
            out.push_back(line);
        } else if (first == QLatin1String("record")) {
            if (w.size() != 1)
                lineError(line.line, QStringLiteral("record takes nothing more"));
            line.kind = SimLine::Record;
            out.push_back(line);
        } else {
            // Lines that do not start with one of the three words handled above are left to the
            // forms script parser.
            Script one;
            try {
                one = Script::parse(trimmed);
            } catch (const ScriptError &e) {
                QString m = e.message();
                static const QRegularExpression linePrefix(QStringLiteral("^line \\d+: "));
                m.remove(linePrefix);
                lineError(line.line, m);
            }
            // Exactly one action a line is what lets run() match positions in the driver to lines.
            if (one.size() != 1)
                lineError(line.line, QStringLiteral("one action a line"));
            line.kind = SimLine::FormsAction;
            // Kept beside the text: run() looks at its type, and lineText uses it to describe the
            // line with a secret masked.
            line.action = one.actions().front();
            out.push_back(line);
        }
    }
    return out;
}

// Creates a new Simulation for each call, so runs share none of its collected state. Both
// arguments are used by reference until the call returns.
SimOutcome runSimulation(const std::vector<SimLine> &script, const SimOptions &options)
{
    Simulation sim(script, options);
    return sim.run();
}

// Takes the script as text and turns a ScriptError that gets this far into an ordinary failed
// outcome, so the caller finds a report in either case.
SimOutcome runSimulation(const QString &scriptText, const SimOptions &options)
{
    try {
        return runSimulation(parseSimScript(scriptText), options);
    } catch (const ScriptError &e) {
        SimOutcome outcome;
        outcome.error = e.message();
        static const QRegularExpression lineNo(QStringLiteral("^line (\\d+):"));
        const auto m = lineNo.match(outcome.error);
        outcome.errorLine = m.hasMatch() ? m.captured(1).toInt() : 0;
        // Nothing was played: the report has every field, empty.
        QJsonObject &r = outcome.report;
        r[QStringLiteral("ok")] = false;
        r[QStringLiteral("error")] = outcome.error;
        r[QStringLiteral("errorLine")] = outcome.errorLine;
        for (const char *list : {"windows", "RunList", "RunResult", "WrongAnswers", "LblItogi", "played"})
            r[QLatin1String(list)] = QJsonArray();
        r[QStringLiteral("ControlMode")] = 0;
        r[QStringLiteral("SelectionMode")] = 0;
        // Names the same two tables as resultTables, so a reader finds the shape that rowsWritten
        // produces; a table added there belongs here too.
        r[QStringLiteral("rowsWritten")] =
            QJsonObject{{QStringLiteral("RTfirst"), QJsonArray()}, {QStringLiteral("RTsecond"), QJsonArray()}};
        r[QStringLiteral("protocolFiles")] = QJsonArray();
        return outcome;
    }
}

}  // namespace orbita::app
