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
        check_[std::size_t(i)] = &check;

        auto &text = window.add<forms::Label>(QStringLiteral("FieldForText"), i, area_);
        text.setWordWrap(true);
        text.setAutoSize(true);
        text.setUseMnemonic(false);
        hideAtDesign(text);
        elementText_[std::size_t(i)] = &text;

        elementOle_[std::size_t(i)] = &addPictureField(window, QStringLiteral("FieldForOle"), i, area_);
        elementImage_[std::size_t(i)] = &addPictureField(window, QStringLiteral("FieldForImage"), i, area_);

        auto &frame = window.add<forms::Frame>(QStringLiteral("FrmCircle"), i, area_);
        frame.setBorderStyle(0);
        frame.move(0, 0, CircleFrameSize, CircleFrameSize);
        hideAtDesign(frame);
        circleFrame_[std::size_t(i)] = &frame;

        auto &circ = window.add<forms::Shape>(QStringLiteral("Circ"), i, &frame);
        circ.setShape(forms::Shape::Circle);
        circ.setBackStyle(forms::BackStyle::Opaque);
        circ.setBackColor(forms::colors::White);
        circ.setBorderColor(forms::colors::Black);
        circ.setBorderWidth(1);
        circ.move(CircleOffset, CircleOffset, CircleSize, CircleSize);
        circle_[std::size_t(i)] = &circ;

        auto &nom = window.add<forms::Label>(QStringLiteral("Nom"), i, &frame);
        nom.setAlignment(forms::Alignment::Center);
        nom.setBackStyle(forms::BackStyle::Transparent);
        nom.setUseMnemonic(false);
        // One line of a bold number, centred on the circle.
        nom.setFontName(QStringLiteral("Arial"));
        nom.setFontSize(NumberFontSize);
        nom.setFontBold(true);
        nom.move(0, (CircleFrameSize - NumberHeight) / 2, CircleFrameSize, NumberHeight);
        number_[std::size_t(i)] = &nom;
    }
}

forms::Label &ItemSurface::fraza() const { return *fraza_; }
forms::PictureBox &ItemSurface::area() const { return *area_; }
forms::Label &ItemSurface::contentText() const { return *contentText_; }
forms::Image &ItemSurface::contentOle() const { return *contentOle_; }
forms::Image &ItemSurface::contentImage() const { return *contentImage_; }
forms::Label &ItemSurface::answerPrompt() const { return *answerPrompt_; }
forms::TextBox &ItemSurface::answerBox() const { return *answerBox_; }

namespace {

template <class T>
T &member(const std::array<T *, SurfaceMembers> &arr, const char *name, int i)
{
    if (!ItemSurface::validIndex(i))
        throw forms::FormsError(QStringLiteral("%1(%2): the item controls have members 0..%3 only")
                                    .arg(QLatin1String(name))
                                    .arg(i)
                                    .arg(SurfaceMembers - 1));
    return *arr[std::size_t(i)];
}

}  // namespace

forms::CheckBox &ItemSurface::check(int i) const { return member(check_, "FieldForCheck", i); }
forms::Label &ItemSurface::elementText(int i) const { return member(elementText_, "FieldForText", i); }
forms::Image &ItemSurface::elementOle(int i) const { return member(elementOle_, "FieldForOle", i); }
forms::Image &ItemSurface::elementImage(int i) const { return member(elementImage_, "FieldForImage", i); }
forms::Frame &ItemSurface::circleFrame(int i) const { return member(circleFrame_, "FrmCircle", i); }
forms::Shape &ItemSurface::circle(int i) const { return member(circle_, "Circ", i); }
forms::Label &ItemSurface::number(int i) const { return member(number_, "Nom", i); }

forms::Image *ItemSurface::pictureField(int code, int i) const
{
    switch (code) {
    case 2: return contentOle_;
    case 3: return contentImage_;
    case 4: return validIndex(i) ? elementOle_[std::size_t(i)] : nullptr;
    case 5: return validIndex(i) ? elementImage_[std::size_t(i)] : nullptr;
    default: return nullptr;
    }
}

ItemSurface::Member ItemSurface::memberOf(const forms::Control &c, int *index) const
{
    const int i = c.index();
    Member m = Member::None;
    if (validIndex(i)) {
        const auto k = std::size_t(i);
        if (&c == check_[k])
            m = Member::Check;
        else if (&c == elementText_[k])
            m = Member::Text;
        else if (&c == elementOle_[k])
            m = Member::Ole;
        else if (&c == elementImage_[k])
            m = Member::Image;
        else if (&c == circleFrame_[k])
            m = Member::CircleFrame;
        else if (&c == circle_[k])
            m = Member::Circle;
        else if (&c == number_[k])
            m = Member::Number;
    }
    if (index)
        *index = m == Member::None ? -1 : i;
    return m;
}

}  // namespace orbita::presentation
