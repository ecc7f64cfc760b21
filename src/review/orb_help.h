#pragma once
// ORB_Help, the small window of three uses chosen by its tag before it is
// shown: "help" explains how to enter the answer to the current item's kind
// (the testing window's help button), "look" shows the protocol file of the
// run over the result panel (the result panel's book picture), "comment"
// the material for the reviewed item (the review window's comment button).
// It is shown modally and closed with its close box, or with Esc (a window
// without a frame has no close box to click); each opening makes a new
// window.
//
// Controls: Label1(0) the heading (centred, word-wrapped, Times New Roman
// 12 bold), Label1(1) the body (word-wrapped, Times New Roman 12), RTBox
// the read-only text box that shows the protocol file ("look" only).

#include "forms/form.h"
#include "items/item_kind.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace orbita::review {

class ORB_Help : public forms::Form {
public:
    ORB_Help();

    enum class Topic { Unknown, Help, Look, Comment };
    static Topic topicOf(const QString &tag);

    forms::Label &heading() const { return heading_; }  // Label1(0)
    forms::Label &body() const { return body_; }        // Label1(1)
    forms::TextBox &fileText() const { return fileText_; }  // RTBox

    // "look": the place of the testing window's result panel on the screen
    // (twips); an empty one leaves the window where it is.
    void setResultPanelPlace(const QRectF &place) { resultPanel_ = place; }
    // "help": the kind of the item whose answer rules are shown.
    void setItemKind(items::ItemKind kind) { itemKind_ = kind; }

    // "help": the heading, the body and the share of the screen's width and
    // height the window takes for an item kind. Kinds from 30 on have none:
    // an empty heading, a body saying so, and no size (0).
    struct Rules {
        QString heading;
        QString body;
        double width = 0;
        double height = 0;
    };
    static Rules rulesFor(items::ItemKind kind);

    // The most of a protocol file that "look" reads; a longer file is shown
    // cut there, with a line saying so.
    static constexpr qint64 MaxFileBytes = 1 << 20;
    // The text of a file read in the ANSI code page, capped as above; none
    // when there is no such regular file or it cannot be read.
    static std::optional<QString> readProtocolFile(const QString &path);

    static constexpr double DesignWidth = 7296;
    static constexpr double DesignHeight = 2460;

protected:
    void onLoad() override;
    void onResize() override;
    void onActivate() override;
    void onFormKeyDown(forms::KeyEvent &e) override;

private:
    void arrange();
    void showRules();
    void showProtocolFile();

    forms::Label &heading_;
    forms::Label &body_;
    forms::TextBox &fileText_;
    QRectF resultPanel_;
    items::ItemKind itemKind_ = items::ItemKind::None;
    bool firstActivation_ = true;
};

// The three openings; each shows a new window modally and drops it when it
// has closed. The answer rules of an item kind ("help", the heading emptied
// first); the
// protocol file of the run ("look", heading and body as given, over the
// result panel's place on the screen); the material of the reviewed item
// ("comment").
void ShowAnswerRules(items::ItemKind kind);
void ShowProtocolNote(const QString &heading, const QString &fileName, const QRectF &resultPanel);
void ShowComment();

}  // namespace orbita::review
