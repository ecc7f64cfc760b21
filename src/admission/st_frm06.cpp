/*
 * Lets an examinee find himself by going down up to three group lists to a list of persons, and
 * leaves his id and name in the station state. The library header decides how many levels there
 * are; each new choice refills the list below it and resets the deeper ones. The records behind
 * the boxes are kept in the order of the box entries, so both have to change together. Leaving by
 * the button checks the in-testing marker again and may ask for an access code. Only that path
 * accepts the person; any other closing resets the station's id to 0.
 */
#include "admission/st_frm06.h"

#include "admission/in_testing.h"
#include "common/basic_conversions.h"
#include "common/log.h"
#include "admission/messages.h"
#include "admission/person_list.h"
#include "admission/text_util.h"
#include "forms/screen.h"
#include "startup/station_state.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orbita::admission {

using namespace forms;

namespace {

std::unique_ptr<ST_frm06> &slot()
{
    static std::unique_ptr<ST_frm06> form;
    return form;
}

// Indexed by level: 0 is the library header, 1 to 3 are the group tables and 4 is the table of
// persons.
const QString TableOfLevel[5] = {QStringLiteral("BSTLevel0"), QStringLiteral("BSTLevel1"), QStringLiteral("BSTLevel2"),
                                 QStringLiteral("BSTLevel3"), QStringLiteral("BSTLevel4")};

// Text of a rejected id for the message to the administrator; a Null is spelled out, as it would
// otherwise leave a gap in the list of ids.
QString idText(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("Null") : v.toString();
}

// Null while the system database is not open, so each caller tests the result before using it. The
// station keeps ownership.
db::Connection *sysDb()
{
    return startup::station().SysDb.get();
}

}  // namespace

ST_frm06 &ST_frm06::instance()
{
    auto &form = slot();
    if (!form)
        form = std::make_unique<ST_frm06>();
    return *form;
}

void ST_frm06::release()
{
    slot().reset();
}

ST_frm06::ST_frm06() : Form(QStringLiteral("ST_frm06"))
{
    setCaption(QStringLiteral("Ввод идентификационных данных Тестируемого"));
    setBorderStyle(BorderStyle::Sizable);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setStartUpPosition(StartUpPosition::CenterScreen);
    setClientSize(MinWidth, MinHeight);

    // All selection controls are children of this panel and the code controls are children of
    // Picture2, so that showing one panel and hiding the other switches the whole window between
    // its two steps.
    selectionPanel_ = &add<PictureBox>(QStringLiteral("Picture1"));
    auto &panel = *selectionPanel_;
    panel.setAccessibleName(QStringLiteral("Выбор тестируемого"));
    panel.setBorderStyle(0);
    panel.move(0, 0, scaleWidth(), scaleHeight());

    // Caption and box of a level share one index, and onClick() takes the level from that index.
    // The tab order follows the levels, with the person box after the groups at 3.
    for (int i = FirstGroupLevel; i <= LastGroupLevel; ++i) {
        auto &lbl = add<Label>(QStringLiteral("Lbl"), i, &panel);
        lbl.move(120, LabelTop[i], 3240, 240);
        lbl.setBackStyle(BackStyle::Transparent);
        lbl.setUseMnemonic(false);
        captions_.set(i, lbl);
        auto &combo = add<ComboBox>(QStringLiteral("Combo"), i, &panel);
        combo.setStyle(ComboBox::DropDownList);
        combo.move(120, ComboTop[i], 3240, 315);
        combo.setTabIndex(i - 1);
        lbl.setLabelFor(&combo);
        boxes_.set(i, combo);
    }
    auto &lbl4 = add<Label>(QStringLiteral("Lbl"), PersonLevel, &panel);
    // The person box stands in a second column, level with the first group box, so it stays in
    // place when LoadLevels() moves the group boxes up.
    lbl4.move(3600, LabelTop[1], 3300, 240);
    lbl4.setBackStyle(BackStyle::Transparent);
    lbl4.setUseMnemonic(false);
    captions_.set(PersonLevel, lbl4);
    auto &persons = add<ComboBox>(QStringLiteral("Combo"), PersonLevel, &panel);
    persons.setStyle(ComboBox::DropDownList);
    persons.move(3600, ComboTop[1], 3300, 315);
    persons.setTabIndex(3);
    lbl4.setLabelFor(&persons);
    boxes_.set(PersonLevel, persons);

    auto &hint = add<Label>(QStringLiteral("Lbl"), Instruction, &panel);
    hint.move(3600, 855, 3300, 1470);
    hint.setWordWrap(true);
    hint.setBackStyle(BackStyle::Transparent);
    hint.setUseMnemonic(false);
    captions_.set(Instruction, hint);

    auto &next = add<Button>(QStringLiteral("Cmd"), Next, &panel);
    next.setCaption(QStringLiteral("Далее"));
    next.setToolTip(QStringLiteral("Начать тестирование"));
    next.move(3600, 2700, 1500, 420);
    next.setTabIndex(4);
    commands_.set(Next, next);
    auto &cancel = add<Button>(QStringLiteral("Cmd"), Cancel, &panel);
    cancel.setCaption(QStringLiteral("Отмена"));
    cancel.setToolTip(QStringLiteral("Отказ от тестирования"));
    cancel.move(5400, 2700, 1500, 420);
    cancel.setTabIndex(5);
    commands_.set(Cancel, cancel);
    // Esc cancels the identification, as "Отмена" does.
    setCancelButton(&cancel);

    codePanel_ = &add<PictureBox>(QStringLiteral("Picture2"));
    auto &codePanel = *codePanel_;
    codePanel.setAccessibleName(QStringLiteral("Код доступа"));
    codePanel.setBorderStyle(1);
    codePanel.setBackColor(rgb(255, 0, 0));
    codePanel.setVisible(false);
    codePanel.setWidth(4800);
    codePanel.setHeight(1380);
    codePrompt_ = &add<Label>(QStringLiteral("Label1"), &codePanel);
    auto &codeLabel = *codePrompt_;
    codeLabel.setCaption(QStringLiteral("Введите код доступа:"));
    codeLabel.move(480, 210, 3840, 330);
    codeLabel.setBackStyle(BackStyle::Transparent);
    codeLabel.setForeColor(colors::White);
    codeLabel.setFontSize(10);
    codeLabel.setFontBold(true);
    codeLabel.setUseMnemonic(false);
    codeBox_ = &add<TextBox>(QStringLiteral("Text3"), &codePanel);
    codeLabel.setLabelFor(codeBox_);
    auto &code = *codeBox_;
    code.move(480, 630, 3840, 420);
    code.setBackColor(colors::White);
    code.setForeColor(colors::Black);
    code.setFontSize(12);
    code.setTabIndex(6);
    code.setSecret(true);  // the examinee sees the code typed; reports and logs do not
    // Comes after the width and height are set, because the centring is worked out from them.
    placeCodePanel();
}

ST_frm06::~ST_frm06() = default;

// --- events --------------------------------------------------------------------

void ST_frm06::onLoad()
{
    selectionPanel().show();
    codePanel().hide();
    LoadLevels();
    levelCaption(Instruction).setCaption(QStringLiteral("Последовательно из каждого окна выберите необходимое значение.") + CR +
                          QStringLiteral("Список для выбора появляется после щелчка на кнопке в правом углу поля.") +
                          CR + QStringLiteral("Если Вы ошиблись, повторите выбор."));
    // Run after LoadLevels(), which may have widened the window for long person entries, so that
    // panel and person box fit the final size.
    onResize();
}

void ST_frm06::onActivate()
{
    // The window's own activation, once per showing; a message box closing
    // over it gives the activation back without starting anything anew.
    if (activated_)
        return;
    activated_ = true;
    // Stays disabled until onClick() sees a person selected.
    command(Next).setEnabled(false);
}

void ST_frm06::onClick(Control &c)
{
    // The cast holds because boxes_ contains nothing but combo boxes. A box without a selection
    // changes nothing.
    if (boxes_.contains(c)) {
        auto &list = static_cast<ComboBox &>(c);
        const int i = c.index();
        const int pos = list.listIndex();
        if (pos < 0)
            return;
        if (i <= LastGroupLevel) {
            // Choosing the same entry again keeps the lists below and the person already chosen.
            // Only a different position refills, and since last_ is -1 after a fill, the first
            // choice counts as different even at position 0.
            if (pos != last_[i]) {
                // Set before the refill: the Fill methods reset last_ only for the levels below
                // this one, so the new position survives.
                last_[i] = pos;
                if (i == 1)
                    FillLevel2();
                else if (i == 2)
                    FillLevel3();
                else
                    FillPersons();
            }
            box(i + 1).setEnabled(true);
        } else if (pos != last_[PersonLevel]) {
            last_[PersonLevel] = pos;
            auto &st = startup::station();
            // Provisional: proceed() sets the id again, and onUnload() takes it back if the window
            // closes without an accepted person.
            st.CurrentIdST = persons_[size_t(pos)].id;
            st.CurrentFio = list.itemText(pos);
            // The whole entry, for a box too narrow to tell namesakes apart.
            list.setToolTip(list.itemText(pos));
        }
        // Evaluated after every choice, also in a group box: a refill above has deselected the
        // person, so the button goes off again until a new one is chosen.
        command(Next).setEnabled(box(PersonLevel).listIndex() >= 0);
    } else if (&c == &command(Next)) {
        proceed();
    } else if (&c == &command(Cancel)) {
        startup::station().CurrentIdST = 0;
        close();
    } else if (&c == codePanel_) {
        // A click beside the text box on the code panel puts the cursor back where the code is
        // typed.
        codeBox().setFocus();
    }
}

void ST_frm06::onKeyPress(Control &c, int &ch)
{
    if (&c != codeBox_)
        return;
    if (ch == 13) {
        ch = 0;
        CheckAccessCode();
    } else if (ch == 27) {
        // Esc in the code box only goes back to the lists, so a person chosen by mistake can be
        // replaced without leaving the window.
        ch = 0;
        HideCodePanel();
    }
}

void ST_frm06::onResize()
{
    if (scaleHeight() < MinHeight)
        setHeight(MinHeight);
    if (scaleWidth() < MinWidth)
        setWidth(MinWidth);
    selectionPanel().move(0, 0, scaleWidth(), scaleHeight());
    auto &persons = box(PersonLevel);
    // The person box takes up all the width the window gains, which widenForPersons() relies on.
    // The lower bound of 0 keeps a narrow window from giving a negative width.
    persons.setWidth(std::max(scaleWidth() - PersonBoxMargin - persons.left(), 0.0));
    placeCodePanel();
}

void ST_frm06::onUnload(bool &)
{
    // Closed by anything but an identification (the program ending, say):
    // nobody is identified, even with a person chosen and no code typed yet.
    if (!accepted_)
        startup::station().CurrentIdST = 0;
}

// --- the lists -------------------------------------------------------------------

void ST_frm06::LoadLevels()
{
    int levels = 0;
    QString captions[5];
    bool headerRead = false;
    QString structText;
    if (db::Connection *db = sysDb()) {
        try {
            auto rs = db->query(QStringLiteral("BSTLevel0"));
            if (rs->eof()) {
                tell(QStringLiteral("Заголовок библиотеки тестируемых (таблица BSTLevel0) системной базы данных не "
                                    "заполнен.") +
                         CR + QStringLiteral("Список тестируемых не может быть показан. Обратитесь к администратору."),
                     forms::msgbox::Exclamation, programTitle());
            } else {
                const QVariant s = rs->value(QStringLiteral("struct"));
                for (int i = 1; i <= 4; ++i)
                    captions[i] = rs->value(QStringLiteral("level%1").arg(i)).toString();
                headerRead = true;
                // A value that is no number leaves levels at 0. A number is clamped to -1..5
                // before it becomes an int, so a huge one cannot overflow, and then rounded: 2.6
                // gives 3, 40 gives 5. Both 0 and 5 end in the message of the switch below.
                const common::Converted<double> d = common::CDbl(s);
                // Beyond 1..4 only the placement of the boxes follows the
                // number; the lists stay empty.
                if (d.ok())
                    levels = int(std::nearbyint(std::clamp(d.value, -1.0, 5.0)));
                structText = s.isNull() ? QStringLiteral("Null") : s.toString();
            }
            rs->close();
        } catch (const db::DbError &e) {
            tell(QStringLiteral("Не удалось прочитать заголовок библиотеки тестируемых (таблица BSTLevel0) "
                                "системной базы данных.") +
                     CR + CR + reasonForExaminee(e, QStringLiteral("the library header BSTLevel0 cannot be read")) +
                     CR + CR + QStringLiteral("Обратитесь к администратору."),
                 forms::msgbox::Exclamation, programTitle());
        }
    } else {
        tell(QStringLiteral("Системная база данных не открыта: список тестируемых недоступен."),
             forms::msgbox::Exclamation, programTitle());
    }
    // Kept for the refusal text in proceed().
    level4_ = captions[4];

    // Everything is hidden first, so a header that could not be read leaves no empty boxes behind
    // its message.
    for (int i = 1; i <= 4; ++i) {
        box(i).hide();
        levelCaption(i).hide();
        levelCaption(i).setCaption(QString());
    }
    for (int &l : last_)
        l = -1;
    if (!headerRead)
        return;

    // Copies the current position of the target, not its original one, so the order of the calls
    // below matters.
    auto moveBox = [this](int i, int to) {
        levelCaption(i).setTop(levelCaption(to).top());
        box(i).setTop(box(to).top());
    };
    // The lowest group level is always box 3, so a shorter library drops boxes from the top and
    // moves the rest up. With struct 3, box 3 takes row 2 and then box 2 takes row 1; the other
    // way round both would land in row 1. With struct 2, the second step below moves box 3 on to
    // row 1, where the hidden box 2 now stands.
    if (levels < 4) {
        moveBox(3, 2);
        moveBox(2, 1);
    } else {
        box(1).show();
        levelCaption(1).show();
        levelCaption(1).setCaption(captions[1]);
    }
    if (levels < 3) {
        moveBox(3, 2);
    } else {
        box(2).show();
        levelCaption(2).show();
        levelCaption(2).setCaption(captions[2]);
    }
    if (levels > 1) {
        box(3).show();
        levelCaption(3).show();
        levelCaption(3).setCaption(captions[3]);
    }
    box(PersonLevel).show();
    levelCaption(PersonLevel).show();
    levelCaption(PersonLevel).setCaption(captions[4]);

    // Filling starts at the highest level the library has. The box above it is unused and has no
    // selection, so the Fill method reads its whole table: with struct 2, FillLevel3() lists all
    // of BSTLevel3.
    switch (levels) {
    case 4: FillLevel1(); break;
    case 3: FillLevel2(); break;
    case 2: FillLevel3(); break;
    case 1: FillPersons(); break;
    default:
        tell(QStringLiteral("В заголовке библиотеки тестируемых (таблица BSTLevel0) число уровней struct равно ") +
                 structText + QStringLiteral("; допустимо от 1 до 4.") + CR +
                 QStringLiteral("Список тестируемых не может быть заполнен. Обратитесь к администратору."),
             forms::msgbox::Exclamation, programTitle());
        break;
    }
}

// A level whose caption is empty is named by its table alone, without a pair of empty quotation
// marks.
void ST_frm06::reportReadFailure(int level, const QString &table, const QString &reason)
{
    const QString name = levelCaption(level).caption().trimmed();
    tell(QStringLiteral("Не удалось прочитать список ") +
             (name.isEmpty() ? QString() : QStringLiteral("«") + name + QStringLiteral("» ")) +
             QStringLiteral("(таблица ") + table + QStringLiteral(") системной базы данных.") + CR + CR + reason +
             CR + CR + QStringLiteral("Обратитесь к администратору."),
         forms::msgbox::Exclamation, programTitle());
}

void ST_frm06::reportBadIds(const QString &table, const QString &range, const QStringList &ids)
{
    tell(QStringLiteral("В таблице ") + table +
             QStringLiteral(" системной базы данных есть записи с недопустимым кодом (допустим код ") + range +
             QStringLiteral("): ") + ids.join(QStringLiteral(", ")) + QLatin1Char('.') + CR +
             QStringLiteral("Эти записи в список не включены. Обратитесь к администратору."),
         forms::msgbox::Exclamation, programTitle());
}

// Fills one group box and, in step with it, ids_[level], so that entry n of the box belongs to
// ids_[level][n]. The id is taken from the first column of the table, whatever its name, and the
// text from shifr. The caller sets the selection and resets the levels below.
void ST_frm06::fillGroupBox(int level, const QString &statement, const QVariantList &params)
{
    auto &list = box(level);
    list.clear();
    ids_[level].clear();
    QStringList bad;
    try {
        db::Connection *db = sysDb();
        // Thrown here and caught below, so a closed database and a missing field take the same way
        // as a failed query: empty box, then one message with the reason.
        if (!db)
            throw db::DbError(db::err::General, QStringLiteral("Системная база данных не открыта."));
        auto rs = db->query(statement, params);
        const int shifr = rs->indexOf(QStringLiteral("shifr"));
        if (shifr < 0)
            throw db::DbError(db::err::UnknownField,
                              QStringLiteral("Item not found in this collection: field \"shifr\" of ") + TableOfLevel[level]);
        for (; !rs->eof(); rs->moveNext()) {
            // A rejected row enters neither the box nor ids_, which keeps the two aligned. Rows
            // with ids 5, a rejected one and 7 give entries 0 and 1 with ids 5 and 7, and the
            // rejected id is reported once the loop is done.
            const auto id = libraryId(rs->value(0), LowestGroupId);
            if (!id) {
                bad << idText(rs->value(0));
                continue;
            }
            list.addItem(rs->value(shifr).toString());
            ids_[level].push_back(*id);
        }
        rs->close();
    } catch (const db::DbError &e) {
        // Rows read before the failure are dropped too, so the examinee is not offered a partial
        // list that looks complete.
        list.clear();
        ids_[level].clear();
        reportReadFailure(level, TableOfLevel[level],
                          reasonForExaminee(e, QStringLiteral("%1 cannot be read").arg(TableOfLevel[level])));
    }
    if (!bad.isEmpty())
        reportBadIds(TableOfLevel[level], QStringLiteral("от -32768 до 32767"), bad);
}

void ST_frm06::FillLevel1()
{
    fillGroupBox(1, QStringLiteral("Select * from BSTLevel1 order by shifr"), {});
    box(1).setListIndex(-1);
    // The deeper boxes are locked until a choice is made above them; onClick() enables them one
    // level at a time.
    for (int i = 2; i <= 3; ++i) {
        box(i).setEnabled(false);
        box(i).setListIndex(-1);
    }
    box(PersonLevel).clear();
    persons_.clear();
    box(PersonLevel).setEnabled(false);
    box(PersonLevel).setListIndex(-1);
    for (int i = 1; i <= 4; ++i)
        last_[i] = -1;
}

void ST_frm06::FillLevel2()
{
    // A choice in box 1 limits the list to its subgroups; without one, as when the library starts
    // at this level, all rows are read.
    const int chosen = box(1).listIndex();
    if (chosen >= 0)
        fillGroupBox(2, QStringLiteral("select * from BSTLevel2 where id1=? order by shifr"), {int(ids_[1][size_t(chosen)])});
    else
        fillGroupBox(2, QStringLiteral("select * from BSTLevel2  order by shifr"), {});
    box(2).setListIndex(-1);
    // Box 3 may still hold the entries of the previous choice. It is disabled and deselected here,
    // and choosing in box 2 refills it before enabling it.
    box(3).setEnabled(false);
    box(3).setListIndex(-1);
    box(PersonLevel).clear();
    persons_.clear();
    box(PersonLevel).setEnabled(false);
    box(PersonLevel).setListIndex(-1);
    for (int i = 2; i <= 4; ++i)
        last_[i] = -1;
}

void ST_frm06::FillLevel3()
{
    const int chosen = box(2).listIndex();
    if (chosen >= 0)
        fillGroupBox(3, QStringLiteral("select * from BSTLevel3 where id2=? order by shifr"), {int(ids_[2][size_t(chosen)])});
    else
        fillGroupBox(3, QStringLiteral("select * from BSTLevel3 order by shifr"), {});
    box(3).setListIndex(-1);
    // The persons belong to the former group, so box and records are emptied together; a position
    // in one must not outlive the other.
    box(PersonLevel).clear();
    persons_.clear();
    box(PersonLevel).setEnabled(false);
    box(PersonLevel).setListIndex(-1);
    last_[3] = -1;
    last_[PersonLevel] = -1;
}

// Reads the persons of the chosen group, or all of them without a group, and sorts out their
// in-testing markers on the way. One from today flags the person, who stays in the list and is
// refused in proceed(); one from another day is noted and emptied after the reading. On a failure
// the list ends up empty, with a message.
void ST_frm06::FillPersons()
{
    auto &list = box(PersonLevel);
    list.clear();
    persons_.clear();
    QStringList bad;
    try {
        db::Connection *db = sysDb();
        if (!db)
            throw db::DbError(db::err::General, QStringLiteral("Системная база данных не открыта."));
        const int chosen = box(3).listIndex();
        auto rs = chosen >= 0 ? db->query(QStringLiteral("select * from BSTLevel4 where id3=? order by fio"),
                                          {int(ids_[3][size_t(chosen)])})
                              : db->query(QStringLiteral("select * from BSTLevel4 order by fio"));
        const int fio = rs->indexOf(QStringLiteral("fio"));
        const int dr = rs->indexOf(QStringLiteral("dr"));
        if (fio < 0 || dr < 0)
            throw db::DbError(db::err::UnknownField,
                              QStringLiteral("Item not found in this collection: field \"%1\" of BSTLevel4")
                                  .arg(fio < 0 ? QStringLiteral("fio") : QStringLiteral("dr")));
        // Done before the loop, which reads MarkerColumn from every accepted row.
        requireMarkerColumn(*rs, db->source());
        struct Stale {
            std::int16_t id;
            QVariant marker;
        };
        // Gathered during the reading and worked off only after rs is closed, so that the table is
        // not changed while its rows are still being read.
        std::vector<Stale> stale;
        PersonListTexts texts;
        for (; !rs->eof(); rs->moveNext()) {
            Person p;
            const auto id = libraryId(rs->value(0), LowestPersonId);
            if (!id) {
                bad << idText(rs->value(0));
                continue;
            }
            p.id = *id;
            const QString text = texts.next(rs->value(fio).toString(), rs->value(dr));
            // Read by position, like the id in column 0, so the order of the columns in BSTLevel4
            // matters.
            p.code = rs->value(3).toString();
            const QVariant marker = rs->value(MarkerColumn);
            if (markerIsSet(marker)) {
                if (markerIsToday(marker))
                    p.inTesting = true;
                else
                    stale.push_back({p.id, marker});
            }
            list.addItem(text);
            persons_.push_back(p);
        }
        rs->close();
        // Stale markers of another day go; one that cannot be emptied now
        // (a read-only or busy database) is harmless and goes next time.
        for (const Stale &s : stale) {
            // Caught for each marker separately: an error reaching the outer handler would empty a
            // person list that was read correctly.
            try {
                clearStaleMarker(*db, s.id, s.marker);
            } catch (const db::DbError &e) {
                qCInfo(lcRegistration).noquote()
                    << QStringLiteral("the stale in-testing marker of examinee %1 stays until next time: error %2: %3")
                           .arg(s.id)
                           .arg(e.number())
                           .arg(e.description());
            }
        }
    } catch (const db::DbError &e) {
        list.clear();
        persons_.clear();
        reportReadFailure(4, TableOfLevel[4], reasonForExaminee(e, QStringLiteral("%1 cannot be read").arg(TableOfLevel[4])));
    }
    if (!bad.isEmpty())
        reportBadIds(TableOfLevel[4], QStringLiteral("от 1 до 32767"), bad);
    list.setListIndex(-1);
    // The tool tip showed the person chosen before the refill.
    list.setToolTip(QString());
    last_[PersonLevel] = -1;
    widenForPersons();
}

// Widens the window by what the longest entry lacks, since onResize() passes the gain on to the
// person box. An entry needing 600 more in a window 7200 wide asks for 7800, or the screen's width
// if that is less. The window is not made narrower again for shorter entries.
void ST_frm06::widenForPersons()
{
    const ComboBox &persons = box(PersonLevel);
    const TextMetrics &metrics = TextMetrics::current();
    double longest = 0;
    for (const ListItem &item : persons.items())
        longest = std::max(longest, metrics.measure(item.text, persons.font()).width());
    const double missing = longest + ComboChrome - persons.width();
    if (missing <= 0)
        return;
    const double wanted = std::min(width() + missing, screen().width);
    if (wanted <= width())
        return;
    // An entry longer still is shortened in the middle by the box, whole
    // in its tool tip.
    move(std::max((screen().width - wanted) / 2, 0.0), top(), wanted, height());
    // Gives the person box its new width and centres the code panel again.
    onResize();
}

// --- leaving the lists -----------------------------------------------------------------

void ST_frm06::proceed()
{
    const int pos = box(PersonLevel).listIndex();
    if (pos < 0)
        return;
    // A reference, so a marker found by the second reading below is also remembered in persons_.
    Person &p = persons_[size_t(pos)];
    auto &st = startup::station();
    // Another station may have admitted him since the list was shown.
    if (!p.inTesting && st.SysDb) {
        try {
            p.inTesting = markerIsToday(readMarker(*st.SysDb, p.id));
        } catch (const db::DbError &e) {
            // Marking him checks again under the write lock.
            qCInfo(lcRegistration).noquote()
                << QStringLiteral("the in-testing marker of examinee %1 cannot be read again before the admission: "
                                  "error %2: %3")
                       .arg(p.id)
                       .arg(e.number())
                       .arg(e.description());
        }
    }
    // Noted before either way of closing the window below.
    chosen_ = pos;
    chosenName_ = box(PersonLevel).itemText(pos);
    if (p.inTesting) {
        // The name, not the position in the list, says whom it concerns.
        tell(text::inTestingRefusal(level4_, chosenName_), forms::msgbox::Critical, programTitle());
        // A refusal ends the identification altogether, with nobody identified, instead of going
        // back to the lists.
        st.CurrentIdST = 0;
        close();
        return;
    }
    st.CurrentIdST = p.id;
    // A code made up of blanks counts as none, and the person is accepted at once.
    if (!trimBlanks(p.code).isEmpty())
        showCodePanel();
    else
        accept();
}

void ST_frm06::accept()
{
    // Has to be set before close(), because onUnload() reads it and would otherwise reset
    // CurrentIdST to 0.
    accepted_ = true;
    close();
}

void ST_frm06::showCodePanel()
{
    selectionPanel().hide();
    codePanel().show();
    auto &code = codeBox();
    // Empties what was typed at an earlier try, perhaps for another person.
    code.setText(QString());
    code.setFocus();
}

void ST_frm06::HideCodePanel()
{
    codePanel().hide();
    selectionPanel().show();
    // Back to the list the person was chosen in, to choose again.
    box(PersonLevel).setFocus();
}

// Compares without regard to case or surrounding blanks: "ab1 " matches a stored "AB1". An empty
// entry cannot match, since proceed() opens the panel only for a code that is more than blanks.
// The selection in the hidden person box still says whose code is meant. A wrong code leaves the
// panel open, and the tries are not counted.
void ST_frm06::CheckAccessCode()
{
    const int pos = box(PersonLevel).listIndex();
    if (pos < 0)
        return;
    auto &code = codeBox();
    const QString typed = trimBlanks(code.text()).toUpper();
    if (typed == trimBlanks(persons_[size_t(pos)].code).toUpper()) {
        accept();
        return;
    }
    if (typed.isEmpty())
        tell(QStringLiteral("Необходимо обязательно ввести") + CR + QStringLiteral(" код доступа"),
             forms::msgbox::Exclamation, QString());
    else
        tell(QStringLiteral("Неверный код доступа"), forms::msgbox::Exclamation, QString());
    // The typed code stays, selected, so that typing again replaces it.
    code.setFocus();
    code.selectAll();
}

// Centres the panel in the window: 4800 wide in an area of 7200, it starts at 1200. In an area
// smaller than the panel it starts at 0, so the prompt and the start of the text box stay visible.
void ST_frm06::placeCodePanel()
{
    auto &panel = codePanel();
    panel.move(std::max((scaleWidth() - panel.width()) / 2, 0.0), std::max((scaleHeight() - panel.height()) / 2, 0.0));
}

}  // namespace orbita::admission
