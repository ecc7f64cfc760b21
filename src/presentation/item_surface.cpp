#include "presentation/item_surface.h"

namespace orbita::presentation {

namespace {

// Design sizes of the element controls (twips).
constexpr double CheckSize = 372;
constexpr double CircleFrameSize = 400;
constexpr double CircleSize = 350;
constexpr double CircleOffset = (CircleFrameSize - CircleSize) / 2;
// The number in a circle: large enough to read at a glance (one and a half
// times the design's 10 points), a line as high as the frame allows; a
// number of two digits may reach over the circle's edge into its frame.
constexpr double NumberFontSize = 15;
constexpr double NumberHeight = 360;

void hideAtDesign(forms::Control &c) { c.setVisible(false); }

forms::Image &addPictureField(forms::Form &w, const QString &name, int index, forms::Control *area)
{
    auto &f = w.add<forms::Image>(name, index, area);
    // The field keeps the size the layout gives it; the picture fills it as
    // its size mode says.
    f.setStretch(true);
    f.setSizeMode(forms::Image::Zoom);
    // Around a zoomed picture the item area shows through, unless the
    // display options give an OLE field a back colour of its own.
    f.setBackStyle(forms::BackStyle::Transparent);
    hideAtDesign(f);
    return f;
}

}  // namespace

ItemSurface::ItemSurface(forms::Form &window, forms::PictureBox &bottomBar) : window_(window), bottomBar_(bottomBar)
{
    // The item's texts are shown as written: an "&" in them marks no access
    // key (useMnemonic off on every label).
    fraza_ = &window.add<forms::Label>(QStringLiteral("Fraza"));
    fraza_->setWordWrap(true);
    fraza_->setAutoSize(true);
    fraza_->setUseMnemonic(false);
    fraza_->setBackStyle(forms::BackStyle::Transparent);
    // The instruction line heads the item for a screen reader.
    fraza_->setAccessibleRole(forms::AccessibleRole::Heading);
    hideAtDesign(*fraza_);

    area_ = &window.add<forms::PictureBox>(QStringLiteral("PctCloseOpen"));
    hideAtDesign(*area_);

    contentText_ = &window.add<forms::Label>(QStringLiteral("OneTZtext"), area_);
    contentText_->setWordWrap(true);
    contentText_->setAutoSize(true);
    contentText_->setUseMnemonic(false);
    hideAtDesign(*contentText_);
    contentOle_ = &addPictureField(window, QStringLiteral("OneTZole"), -1, area_);
    contentImage_ = &addPictureField(window, QStringLiteral("OneTZimage"), -1, area_);

    answerPrompt_ = &window.add<forms::Label>(QStringLiteral("Label1"), area_);
    // The prompt's height is the answer field's: a font an examinee reads
    // without effort.
    answerPrompt_->setFontName(QStringLiteral("Arial"));
    answerPrompt_->setFontSize(AnswerPromptFontSize);
    answerPrompt_->setAutoSize(true);
    answerPrompt_->setUseMnemonic(false);
    // It stands on the item area, in the area's colour.
    answerPrompt_->setBackStyle(forms::BackStyle::Transparent);
    answerPrompt_->setCaption(QStringLiteral("Введите ответ:"));
    hideAtDesign(*answerPrompt_);
    answerBox_ = &window.add<forms::TextBox>(QStringLiteral("OtvetTZ"), area_);
    hideAtDesign(*answerBox_);

    for (int i = 0; i < SurfaceMembers; ++i) {
        auto &check = window.add<forms::CheckBox>(QStringLiteral("FieldForCheck"), i, area_);
        check.move(0, 0, CheckSize, CheckSize);
        hideAtDesign(check);
        check_.set(i, check);

        auto &text = window.add<forms::Label>(QStringLiteral("FieldForText"), i, area_);
        text.setWordWrap(true);
        text.setAutoSize(true);
        text.setUseMnemonic(false);
        hideAtDesign(text);
        elementText_.set(i, text);

        elementOle_.set(i, addPictureField(window, QStringLiteral("FieldForOle"), i, area_));
        elementImage_.set(i, addPictureField(window, QStringLiteral("FieldForImage"), i, area_));

        auto &frame = window.add<forms::Frame>(QStringLiteral("FrmCircle"), i, area_);
        frame.setBorderStyle(0);
        frame.move(0, 0, CircleFrameSize, CircleFrameSize);
        // A numbered circle is a button to a screen reader: its number and
        // circle are its look.
        frame.setAccessibleRole(forms::AccessibleRole::Button);
        hideAtDesign(frame);
        circleFrame_.set(i, frame);

        auto &circ = window.add<forms::Shape>(QStringLiteral("Circ"), i, &frame);
        circ.setShape(forms::Shape::Circle);
        circ.setBackStyle(forms::BackStyle::Opaque);
        circ.setBackColor(forms::colors::White);
        circ.setBorderColor(forms::colors::Black);
        circ.setBorderWidth(1);
        circ.move(CircleOffset, CircleOffset, CircleSize, CircleSize);
        circle_.set(i, circ);

        auto &nom = window.add<forms::Label>(QStringLiteral("Nom"), i, &frame);
        nom.setAlignment(forms::Alignment::Center);
        nom.setBackStyle(forms::BackStyle::Transparent);
        nom.setUseMnemonic(false);
        // One line of a bold number, centred on the circle.
        nom.setFontName(QStringLiteral("Arial"));
        nom.setFontSize(NumberFontSize);
        nom.setFontBold(true);
        nom.move(0, (CircleFrameSize - NumberHeight) / 2, CircleFrameSize, NumberHeight);
        number_.set(i, nom);
    }
}

forms::Label &ItemSurface::fraza() const { return *fraza_; }
forms::PictureBox &ItemSurface::area() const { return *area_; }
forms::Label &ItemSurface::contentText() const { return *contentText_; }
forms::Image &ItemSurface::contentOle() const { return *contentOle_; }
forms::Image &ItemSurface::contentImage() const { return *contentImage_; }
forms::Label &ItemSurface::answerPrompt() const { return *answerPrompt_; }
forms::TextBox &ItemSurface::answerBox() const { return *answerBox_; }

forms::Image *ItemSurface::pictureField(int code, int i) const
{
    switch (code) {
    case 2: return contentOle_;
    case 3: return contentImage_;
    case 4: return validIndex(i) ? &elementOle_[i] : nullptr;
    case 5: return validIndex(i) ? &elementImage_[i] : nullptr;
    default: return nullptr;
    }
}

ItemSurface::Member ItemSurface::memberOf(const forms::Control &c, int *index) const
{
    Member m = Member::None;
    if (check_.contains(c))
        m = Member::Check;
    else if (elementText_.contains(c))
        m = Member::Text;
    else if (elementOle_.contains(c))
        m = Member::Ole;
    else if (elementImage_.contains(c))
        m = Member::Image;
    else if (circleFrame_.contains(c))
        m = Member::CircleFrame;
    else if (circle_.contains(c))
        m = Member::Circle;
    else if (number_.contains(c))
        m = Member::Number;
    if (index)
        *index = m == Member::None ? -1 : c.index();
    return m;
}

}  // namespace orbita::presentation
