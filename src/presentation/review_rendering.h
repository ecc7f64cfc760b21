#pragma once
// Drawing a wrongly answered item in the review window: the item laid out
// as it was shown, the examinee's answer put into its controls and, in
// self-control, the right answer beside it (reference answers framed above
// a typed answer, ticks, crosses and question marks beside the options,
// right numbers in green left of the circles, circle borders green or red).
//
// ReviewSurface is the review window's item surface with its own extra
// controls, made once: TrueNom(0..19), the labels of the right numbers, and
// PctForMark(0..10), the boxes that carry an option's signs where the
// content picture covers their place. It also keeps a list of the signs
// drawn, so that a script can tell which signs stand where.

#include "engine/testing_session.h"
#include "presentation/item_surface.h"

#include <QString>

#include <array>
#include <vector>

namespace orbita::presentation {

constexpr int SignBoxes = 11;

// The signs beside a choice option, as the letters name them: "F" a green
// tick (a right option), "R" a red cross (marked but wrong), "G" a red
// question mark (right but not marked).
struct DrawnSigns {
    int option = -1;
    QString marks;
    bool inSignBox = false;  // on PctForMark(option), over the content picture
    bool operator==(const DrawnSigns &) const = default;
};

class ReviewSurface {
public:
    // Creates the item surface on window and the review's extra controls
    // inside its item area: TrueNom(i) centred Arial labels and PctForMark(i)
    // picture boxes, all hidden.
    ReviewSurface(forms::Form &window, forms::PictureBox &bottomBar);

    ItemSurface &items() { return items_; }
    const ItemSurface &items() const { return items_; }
    forms::Label &trueNumber(int i) const { return trueNumber_[i]; }  // TrueNom(i), 0..19
    forms::PictureBox &signBox(int i) const { return signBox_[i]; }   // PctForMark(i), 0..10
    static bool hasSignBox(int i) { return i >= 0 && i < SignBoxes; }

    // The signs drawn since the last rendering, in drawing order.
    const std::vector<DrawnSigns> &signs() const { return signs_; }

private:
    friend void RenderReviewItem(ReviewSurface &, engine::TestingSession &, const QString &);
    friend void DrawMarks(ReviewSurface &, const QString &, int);
    ItemSurface items_;
    forms::ControlArray<forms::Label, SurfaceMembers> trueNumber_;
    forms::ControlArray<forms::PictureBox, SignBoxes> signBox_;
    std::vector<DrawnSigns> signs_;
};

// The review window's tag under which the answer is drawn.
inline const QString ReviewTag = QStringLiteral("PROTOKOL");

// Lays the session's current item out (LayoutItem), hides the right numbers and sign
// boxes and removes the signs of the item before; with mode "PROTOKOL" puts
// the answer given into the controls and, in self-control, the right one
// beside it. Never shows a message; a value that cannot be shown leaves its
// control empty.
void RenderReviewItem(ReviewSurface &surface, engine::TestingSession &session, const QString &mode);

// Draws the signs named by the letters of marks ("F", "R", "G") left of the
// check box of choice option i: on the item area, or on PctForMark(i) when
// the content picture covers that place.
void DrawMarks(ReviewSurface &surface, const QString &marks, int i);

// The content of an open-answer item of kind 1 as the review shows it: the
// gap marker "###" replaced by " ... ", or " ... " appended.
QString ReviewGapCaption(const QString &content);

}  // namespace orbita::presentation
