#pragma once
// The item surface: the fixed set of named item controls that a window
// carries so that one item at a time can be laid out on it (the testing
// window and the review window). ItemSurface creates those controls on a
// window model and gives typed access to them; the layouts, the answer input
// and the judging address the controls through it.
//
// Element index: element i of an item uses member i of FieldForCheck,
// FieldForText, FieldForOle, FieldForImage, FrmCircle, Circ and Nom (0..19).
// A matching item's entry in column c and row r uses c * ElemCount + r.

#include "forms/control_array.h"
#include "forms/form.h"

#include <utility>
#include <vector>

namespace orbita::presentation {

constexpr int SurfaceMembers = 20;
// The least font size (points) of the answer prompt and the answer field.
constexpr double AnswerPromptFontSize = 11;

class ItemSurface {
public:
    // Creates the item controls on window: Fraza on the window itself, the
    // item area PctCloseOpen and every other item control inside it, in
    // their design state (hidden, design sizes: check boxes 372 x 372,
    // circle frames 400 x 400 holding a 350 x 350 circle and its centred
    // number). Fraza, OneTZtext and FieldForText(i) wrap their text and size
    // their height to it (a window whose content text keeps the height of
    // its place switches its autoSize off). The picture fields stretch to
    // their place; the OLE fields zoom until the display options say clip.
    // bottomBar is the window's bottom bar PctDown, which frames the item
    // area.
    ItemSurface(forms::Form &window, forms::PictureBox &bottomBar);

    forms::Form &window() const { return window_; }
    forms::Label &fraza() const;                  // Fraza
    forms::PictureBox &area() const;              // PctCloseOpen
    forms::PictureBox &bottomBar() const { return bottomBar_; }  // PctDown
    forms::Label &contentText() const;            // OneTZtext
    forms::Image &contentOle() const;             // OneTZole (a plain bank's content picture)
    forms::Image &contentImage() const;           // OneTZimage (a coded bank's content picture)
    forms::Label &answerPrompt() const;           // Label1 "Введите ответ:"
    forms::TextBox &answerBox() const;            // OtvetTZ
    forms::CheckBox &check(int i) const { return check_[i]; }              // FieldForCheck(i)
    forms::Label &elementText(int i) const { return elementText_[i]; }     // FieldForText(i)
    forms::Image &elementOle(int i) const { return elementOle_[i]; }       // FieldForOle(i)
    forms::Image &elementImage(int i) const { return elementImage_[i]; }   // FieldForImage(i)
    forms::Frame &circleFrame(int i) const { return circleFrame_[i]; }     // FrmCircle(i)
    forms::Shape &circle(int i) const { return circle_[i]; }               // Circ(i)
    forms::Label &number(int i) const { return number_[i]; }               // Nom(i)
    // The element accessors throw forms::FormsError for an index outside
    // 0..19; validIndex tells beforehand.
    static bool validIndex(int i) { return i >= 0 && i < SurfaceMembers; }

    // The picture field named by a picture code (2 content OLE, 3 content
    // image, 4 element OLE, 5 element image) and element index; nullptr for
    // another code or an index outside 0..19.
    forms::Image *pictureField(int code, int i) const;

    // Which element index a control of the surface belongs to (-1: none) and
    // which of the element arrays it is a member of.
    enum class Member { None, Check, Text, Ole, Image, CircleFrame, Circle, Number };
    Member memberOf(const forms::Control &c, int *index = nullptr) const;

    // Twips at the right end of the instruction line's row that another
    // control may cover (the testing window's verdict panel): the
    // instruction line wraps in the width left beside them. 0: none.
    double frazaRightReserve() const { return frazaRightReserve_; }
    void setFrazaRightReserve(double twips) { frazaRightReserve_ = twips; }
    // Twips at the top of the window's client area taken by another control
    // (the caption strip): the instruction line starts below them.
    double topReserve() const { return topReserve_; }
    void setTopReserve(double twips) { topReserve_ = twips; }

    // Element texts whose font the last layout made smaller so that the
    // rows fit, with the size each had; the next layout gives it back.
    std::vector<std::pair<forms::Label *, double>> &shrunkFonts() { return shrunkFonts_; }

private:
    forms::Form &window_;
    forms::PictureBox &bottomBar_;
    // The controls, looked up once: a layout touches hundreds of them.
    forms::Label *fraza_ = nullptr;
    forms::PictureBox *area_ = nullptr;
    forms::Label *contentText_ = nullptr;
    forms::Image *contentOle_ = nullptr;
    forms::Image *contentImage_ = nullptr;
    forms::Label *answerPrompt_ = nullptr;
    forms::TextBox *answerBox_ = nullptr;
    forms::ControlArray<forms::CheckBox, SurfaceMembers> check_;
    forms::ControlArray<forms::Label, SurfaceMembers> elementText_;
    forms::ControlArray<forms::Image, SurfaceMembers> elementOle_;
    forms::ControlArray<forms::Image, SurfaceMembers> elementImage_;
    forms::ControlArray<forms::Frame, SurfaceMembers> circleFrame_;
    forms::ControlArray<forms::Shape, SurfaceMembers> circle_;
    forms::ControlArray<forms::Label, SurfaceMembers> number_;
    double frazaRightReserve_ = 0;
    double topReserve_ = 0;
    std::vector<std::pair<forms::Label *, double>> shrunkFonts_;
};

}  // namespace orbita::presentation
