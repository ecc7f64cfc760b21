#pragma once
// A bare window carrying an item surface, for the tests of the item layout
// and the answer input: a client area of 12000 x 9000 twips with the bottom
// bar PctDown at 8400 (600 high, full width), and the clicks and text
// changes of the item area forwarded to an AnswerInput as the testing
// window forwards them. Plus small builders of current items.

#include "items/current_item.h"
#include "engine/testing_session.h"
#include "items/display_options.h"
#include "presentation/answer_input.h"
#include "presentation/item_layout.h"
#include "presentation/item_surface.h"
#include "startup/station_state.h"

#include <QStringList>

#include <memory>

namespace orbita::test {

class SurfaceWindow : public forms::Form {
public:
    // The window shows the current item of `session`.
    explicit SurfaceWindow(engine::TestingSession &session)
        : forms::Form(QStringLiteral("ORB_Test")),
          session(session),
          bar(add<forms::PictureBox>(QStringLiteral("PctDown"))),
          surface(*this, bar),
          input(surface, session.item, [this](bool ready) {
              answerReady = ready;
              ++readyCalls;
          })
    {
        setBorderStyle(forms::BorderStyle::None);
        setClientSize(12000, 9000);
        bar.move(0, 8400, 12000, 600);
    }

    engine::TestingSession &session;
    forms::PictureBox &bar;
    presentation::ItemSurface surface;
    presentation::AnswerInput input;
    bool answerReady = false;
    int readyCalls = 0;

protected:
    void onClick(forms::Control &c) override
    {
        int i = -1;
        switch (surface.memberOf(c, &i)) {
        case presentation::ItemSurface::Member::Check: input.checkClicked(i); break;
        case presentation::ItemSurface::Member::Text:
        case presentation::ItemSurface::Member::Image:
        case presentation::ItemSurface::Member::CircleFrame: input.clickElement(i); break;
        case presentation::ItemSurface::Member::Number: input.numberClicked(i); break;
        default: break;
        }
    }
    void onChange(forms::Control &c) override
    {
        if (&c == &surface.answerBox())
            input.answerTextChanged();
    }
};

// A fresh current item of this kind in the session, with default display
// options, in a plain bank (coded: a coded bank).
inline items::CurrentItem &freshItem(engine::TestingSession &session, int kind, bool coded = false)
{
    session.item = items::CurrentItem{};
    session.options = items::DisplayOptions{};
    startup::station().NtzCoded = coded ? 1 : 0;
    items::CurrentItem &item = session.item;
    item.TypeTZ = items::ItemKind(kind);
    item.FrazaText = QStringLiteral("Выберите ответ");
    item.LayoutScheme = QStringLiteral("111");
    item.ContentRect = {0.05f, 0.1f, 0.9f, 0.3f};
    item.ElemRect = {{{0.1f, 0.5f, 0.3f, 0.05f}, {0.6f, 0.5f, 0.3f, 0.05f}}};
    return item;
}

// A choice item with these option texts (or picture ids for kinds 5, 6).
inline items::CurrentItem &choiceItem(engine::TestingSession &session, int kind, const QStringList &options, bool coded = false)
{
    items::CurrentItem &item = freshItem(session, kind, coded);
    item.SodergTZ = kind % 2 ? QStringLiteral("Содержание") : QStringLiteral("7");
    item.ElemCount = std::int16_t(options.size());
    item.AnswerTexts = options;
    for (int i = 0; i < options.size(); ++i) {
        item.AnswerIds[0] << 100 + i;
        item.OptionRight << (i == 0);
    }
    return item;
}

// n choice options "Вариант 1" .. "Вариант n".
inline QStringList numbered(int n, const QString &prefix = QStringLiteral("Вариант "))
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list << prefix + QString::number(i);
    return list;
}

// An ordering item; pictures marks the elements shown as pictures (their
// text is the picture id).
inline items::CurrentItem &orderItem(engine::TestingSession &session, const QStringList &elements, const QList<bool> &pictures = {})
{
    const int kind = pictures.contains(true) ? (pictures.contains(false) ? 13 : 12) : 11;
    items::CurrentItem &item = freshItem(session, kind);
    item.ElemCount = std::int16_t(elements.size());
    item.AnswerTexts = elements;
    for (int i = 0; i < elements.size(); ++i) {
        item.AnswerIds[0] << 200 + i;
        const bool picture = i < pictures.size() && pictures[i];
        item.OrderInfo.append({std::int16_t(picture ? 1 : 0), std::int16_t(i + 1)});
    }
    return item;
}

// A matching item of kind 21 (texts), 22 (pictures) or 23; both columns
// have ElemCount = the longer list's length, shorter lists are padded with
// empty entries. An entry "" is an empty one.
inline items::CurrentItem &matchItem(engine::TestingSession &session, QStringList left, QStringList right, int kind = 21)
{
    items::CurrentItem &item = freshItem(session, kind);
    const int n = int(std::max(left.size(), right.size()));
    while (left.size() < n)
        left << QString();
    while (right.size() < n)
        right << QString();
    item.ElemCount = std::int16_t(n);
    item.MatchTexts = {left, right};
    for (int r = 0; r < n; ++r) {
        item.AnswerIds[0] << 300 + r;
        item.AnswerIds[1] << 400 + r;
    }
    return item;
}

}  // namespace orbita::test
