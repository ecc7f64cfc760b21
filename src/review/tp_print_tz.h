#pragma once
// TP_PrintTZ, the review of the wrongly answered items: a full-screen window
// that shows one row of the run's wrong answers at a time on its own item
// surface, as the item was shown, with the answer given and, in
// self-control, the right one. The result panel's "Протокол" opens it with
// the tag "PROTOKOL"; "Выход" closes it.
//
// Controls: the bottom bar PctDown with CmdTest(4) (comment, a picture
// button at the left edge), CmdTest(0) "Предыдущее", CmdTest(1)
// "Следующее", CmdTest(2) "Печать" (never enabled) and CmdTest(3) "Выход";
// the item surface with TrueNom(0..19) and PctForMark(0..10).

#include "forms/caption_strip.h"
#include "forms/control_array.h"
#include "forms/form.h"
#include "items/item_loader.h"
#include "presentation/review_rendering.h"

#include <QString>

#include <functional>
#include <memory>

namespace orbita::review {

class TP_PrintTZ : public forms::Form {
public:
    // The rows to page through (the run's wrong answers, one per item, in
    // the order they were answered); each is loaded into the session's
    // current item to be shown.
    TP_PrintTZ(engine::TestingSession &session, items::WrongAnswersTable rows);
    ~TP_PrintTZ() override;

    enum Command { Previous = 0, Next = 1, Print = 2, Exit = 3, Comment = 4 };
    static constexpr int Commands = 5;

    static constexpr double BarHeight = 420;
    static constexpr double ButtonHeight = 372;

    presentation::ReviewSurface &surface() const { return *surface_; }
    forms::PictureBox &bottomBar() const { return bar_; }       // PctDown
    forms::Button &command(Command c) const { return commands_[c]; }  // CmdTest(c)
    // The caption strip across the top, where the caption and its counter
    // are seen: the window has no caption bar.
    forms::CaptionStrip &captionStrip() const { return *captionStrip_; }

    // The row shown (0-based) and the caption before the counter.
    int currentRow() const { return row_; }
    const QString &baseCaption() const { return baseCaption_; }
    const items::WrongAnswersTable &rows() const { return rows_; }

    // Shows a row: the navigation buttons for it, the previous pictures
    // closed, the row loaded and, when that succeeds, drawn.
    void KakDalee(int row);

    // The comment button's window (tests replace it; default ORB_Help
    // with the tag "comment").
    std::function<void()> showComment;

protected:
    void onLoad() override;
    void onActivate() override;
    void onClick(forms::Control &c) override;

private:
    void createBottomBar();
    void layOutBottomBar();
    // "Предыдущее" and "Следующее": the row shown, and its counter announced.
    void pageTo(int row);

    engine::TestingSession &session_;
    items::WrongAnswersTable rows_;
    forms::PictureBox &bar_;
    forms::ControlArray<forms::Button, Commands> commands_;
    std::unique_ptr<presentation::ReviewSurface> surface_;
    std::unique_ptr<forms::CaptionStrip> captionStrip_;
    int row_ = 0;
    QString baseCaption_;
    bool firstActivation_ = true;
};

// The run's wrong answers as the review reads them.
items::WrongAnswersTable WrongAnswersOfRun(const engine::TestingRun &run);

// "Протокол": the review of the session's wrong answers, shown modally with
// the tag "PROTOKOL" and dropped when it closes.
void ShowReview(engine::TestingSession &session);

}  // namespace orbita::review
