/*
 * Runs a modal window that pages through a table of wrongly answered items. ShowReview turns the
 * run's rows into that table, tags the window and shows it; onLoad sizes it to the screen, and the
 * first activation lays out the bar and draws row 0. After that a click on Previous or Next goes
 * through pageTo to KakDalee, which loads the row through the session and renders it from there.
 * The tag has to be set before the window is shown, because onActivate tests it once and draws
 * nothing when it differs.
 */
#include "review/tp_print_tz.h"

#include "common/pictures.h"
#include "engine/run_state.h"
#include "forms/modal.h"
#include "forms/screen.h"
#include "presentation/item_pictures.h"
#include "review/orb_help.h"

#include <cmath>

namespace orbita::review {

using namespace forms;

namespace {

constexpr Color FormBack = 0x00CDCCAA;

struct CommandDesign {
    const char *caption;
    const char *toolTip;
};
const CommandDesign kCommands[TP_PrintTZ::Commands] = {
    {"Предыдущее", "Предыдущее задание"},
    {"Следующее", "Следующее задание"},
    {"Печать", "Печать изображения экрана"},
    {"Выход", "Возврат к результатам тестирования"},
    {"", "Материал для повторения"},
};

}  // namespace

TP_PrintTZ::TP_PrintTZ(engine::TestingSession &session, items::WrongAnswersTable rows)
    : Form(QStringLiteral("TP_PrintTZ")),
      session_(session),
      rows_(std::move(rows)),
      bar_(add<PictureBox>(QStringLiteral("PctDown")))
{
    setCaption(QStringLiteral("Орбита"));
    setBackColor(FormBack);
    setBorderStyle(BorderStyle::FixedSingle);
    setControlBox(false);
    setMinButton(false);
    setMaxButton(false);
    setMovable(false);
    // The bar gets its height and buttons before the surface is built, since the surface is handed
    // the bar.
    createBottomBar();
    surface_ = std::make_unique<presentation::ReviewSurface>(*this, bar_);
    PictureBox &area = surface_->items().area();
    area.setBorderStyle(0);
    area.setBackColor(FormBack);
    area.setAutoRedraw(true);
    // The answer box and the checks are disabled because the review displays an answer already
    // given and takes no input.
    surface_->items().answerBox().setEnabled(false);
    for (int i = 0; i < presentation::SurfaceMembers; ++i)
        surface_->items().check(i).setEnabled(false);
    captionStrip_ = std::make_unique<CaptionStrip>(*this);
    // The strip must exist by now: its bottom edge is the top margin that the item surface keeps
    // free.
    surface_->items().setTopReserve(captionStrip_->bottom());
    showComment = [] { ShowComment(); };
}

TP_PrintTZ::~TP_PrintTZ() = default;

void TP_PrintTZ::createBottomBar()
{
    bar_.setAccessibleName(QStringLiteral("Команды"));
    bar_.setBorderStyle(0);
    bar_.setAlign(Align::Bottom);
    bar_.setHeight(BarHeight);
    bar_.setBackColor(colors::Highlight);
    for (int i = 0; i < Commands; ++i) {
        auto &b = add<Button>(QStringLiteral("CmdTest"), i, &bar_);
        b.setCaption(QString::fromUtf8(kCommands[i].caption));
        b.setToolTip(QString::fromUtf8(kCommands[i].toolTip));
        // The position and width are provisional. layOutBottomBar spreads the four text buttons
        // over the bar, and the comment button is cut to a square below.
        b.move(0, 0, 1815, ButtonHeight);
        commands_.set(i, b);
    }
    Button &comment = command(Comment);
    comment.setStyle(1);
    comment.setPicture(common::helpPicture().bytes);
    comment.setWidth(ButtonHeight);
}

void TP_PrintTZ::onLoad()
{
    const ScreenInfo &scr = screen();
    move(0, 0, scr.width, scr.height);
    surface_->items().area().hide();
    // The right numbers (borderless, transparent, 16 pt bold green labels)
    // wait hidden.
    for (int i = 0; i < presentation::SurfaceMembers; ++i)
        surface_->trueNumber(i).hide();
    firstActivation_ = true;
}

void TP_PrintTZ::onActivate()
{
    // A window can be activated more than once. Without this flag a later activation would append
    // the heading to the caption again and throw the reader back to row 0.
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    if (tag() != presentation::ReviewTag)
        return;
    setCaption(caption() + QStringLiteral("  ПРОСМОТР ЗАДАНИЙ С НЕВЕРНЫМИ ОТВЕТАМИ  "));
    // Kept with the heading but without a counter, so that each page builds its caption from the
    // same base and counters do not pile up.
    baseCaption_ = caption();
    layOutBottomBar();
    command(Print).setEnabled(false);
    row_ = 0;
    KakDalee(row_);
}

void TP_PrintTZ::layOutBottomBar()
{
    // The comment button keeps its width at the left, and the other four share the rest in equal
    // whole units. With an inner width of 15372 and w = 372, a is 15000 and b is 3750, so the
    // buttons start at 372, 4122, 7872 and 11622. Truncation can leave up to three units free at
    // the right edge.
    const double w = command(Comment).width();
    const double a = std::nearbyint(bar_.innerWidth() - w);
    const double b = std::trunc(a / 4);
    command(Comment).move(0, 0);
    for (int i = Previous; i <= Exit; ++i)
        command(Command(i)).move(w + i * b, 0, b, command(Command(i)).height());
}

void TP_PrintTZ::KakDalee(int row)
{
    command(Previous).setEnabled(row != 0);
    // With three rows, row 2 is the last: 2 < 2 is false and Next is greyed.
    command(Next).setEnabled(row < rows_.size() - 1);
    // Comes before the load, so the previous item's pictures are dropped also when the new row
    // fails and nothing is rendered.
    presentation::ClearPictures(surface_->items());
    const items::ReviewLoad loaded = items::LoadReviewItem(std::int16_t(row), rows_, session_.item, session_.options);
    // The counter follows every row that exists, also one that fails to load.
    if (loaded.position)
        setCaption(items::ReviewCaption(baseCaption_, loaded.position->row, loaded.position->count));
    if (loaded)
        presentation::RenderReviewItem(*surface_, session_, tag());
}

void TP_PrintTZ::pageTo(int row)
{
    // KakDalee leaves the caption alone when the load reports no position, and then nothing is
    // announced. Rows count from 0 and the spoken number from 1, so row 0 of 5 is "1 из 5".
    const QString before = caption();
    row_ = row;
    KakDalee(row_);
    // The counter of the caption changed: a screen reader's user hears it.
    if (caption() != before)
        announce(QStringLiteral("Задание %1 из %2").arg(row_ + 1).arg(rows_.size()));
}

void TP_PrintTZ::onClick(Control &c)
{
    // A control outside the command array gives a negative index and is ignored.
    if (const int i = commands_.indexOf(c); i >= 0) {
        switch (Command(i)) {
        case Previous:
            if (row_ > 0)
                pageTo(row_ - 1);
            break;
        case Next:
            if (row_ < rows_.size() - 1)
                pageTo(row_ + 1);
            break;
        case Exit:
            // The pictures are released from the surface while the window is still loaded.
            presentation::UnbindPictures(surface_->items());
            unload();
            break;
        case Comment:
            if (showComment)
                showComment();
            break;
        case Print:
            break;
        }
    }
}

items::WrongAnswersTable WrongAnswersOfRun(const engine::TestingRun &run)
{
    // The window receives its own table, in the order of the run's rows, with each text cell
    // wrapped in a QVariant as the item loader's table type takes it.
    items::WrongAnswersTable table;
    for (const engine::WrongAnswerRow &row : run.WrongAnswers) {
        QVariantList cells;
        for (const QString &cell : row)
            cells.append(cell);
        table.append(cells);
    }
    return table;
}

void ShowReview(engine::TestingSession &session)
{
    TP_PrintTZ review(session, WrongAnswersOfRun(session.run));
    review.setTag(presentation::ReviewTag);
    ModalShower::current().showModal(review);
}

}  // namespace orbita::review
