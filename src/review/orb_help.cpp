/*
 * Fills and shows one small window that serves three purposes, chosen by its tag. An opener makes
 * the window as a local object, stores what its topic needs (item kind, or file path and panel
 * place), then has the tag and heading set and the window shown modally. The first activation
 * reads the tag, fills in text and size, lays out the controls and gives the focus. These inputs
 * are read only then, so they must be set before showing. Body label and file box are alternatives
 * that begin at the same height below the heading.
 */
#include "review/orb_help.h"

#include "forms/modal.h"
#include "forms/screen.h"
#include "items/current_item.h"
#include "startup/launch_file.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace orbita::review {

using namespace forms;

namespace {

// Red is the low byte: red 255, green 255, blue 192, a pale yellow.
constexpr Color HelpBack = 0x00C0FFFF;

// How to enter an answer, by item family; each text as the station has
// always shown it, a carriage return for each line break.
const char *const TypedAnswerRules =
    "В специальном поле внизу экрана должен быть мерцающий курсор. "
    "Если он отсутствует, то установите указатель мыши на данное поле "
    "и щелкните левой кнопкой мыши.\r\r"
    "Наберите на клавиатуре необходимое значение (слово, предложение или "
    "цифры). Вводимый ответ отображается в специальном поле внизу, "
    "расположенном в нижней части экрана и, как правило, непосредственно "
    "в содержании задания.\r\r"
    "Когда ответ готов необходимо нажать клавишу 'Готово' или 'Следующее'. "
    "До окончательного ввода ответа допустимо изменение содержания ответа.\r\r"
    "Нажатие клавишы Enter при вводе ответа равносильно нажатию клавиш 'Готово' или 'Следующее'.";

const char *const ChoiceRules =
    "Пометьте правильные ответы, установив указатель мыши на сигнальный "
    "квадратик и щелкнув левой кнопкой мыши (или нажав клавишу 'Enter'). \r\r"
    "Если предполагается ввод более "
    "одного правильного ответа, то последовательность пометки не "
    "имеет значения.\r\r"
    "Когда, по вашему мнению, ответ готов - необходимо нажать "
    "клавишу 'Готово' или 'Следующее'.  "
    "До нажатия одной из этих клавиш допустимо изменение состава "
    "ответа (т.е. отмена и новое назначение сигнальных квадратиков задания).";

const char *const OrderingRules =
    "Выберите первый, по вашему мнению, элемент в последовательности. "
    "Пометьте сигнальный кружок перед ним (установите на него курсор "
    "и щелкните мышью). В помеченном кружке появится его номер в "
    "порядке проставления. Затем выберите второй элемент, пометьте "
    "его, и т.д. по мере установления порядка помечается каждый "
    "сигнальный кружок перед объектом.\r\r"
    "После того, как будут помечены все элементы, их можно установить "
    "в заданном Вами порядке, нажав клавишу 'Переставить'. \r\r"
    "Клавиша 'Переставить' доступна только тогда, когда помечены все "
    "сигнальные кружки последовательности.\r\r"
    "Отменить назначение номера можно повторным нажатием на сигнальный "
    "кружок. В этом случае снимается пометка всех номеров, следующих "
    "за отменяемым. Изменение порядка и просмотр полученной "
    "последовательности можно выполнять до окончательного ввода ответа. "
    "Признаком окончательного ввода ответа является нажатие клавишы 'Готово' или 'Следующее'.";

const char *const MatchingRules =
    "Вам необходимо связать каждый элемент из помеченной группы "
    "с одним элементом из непомеченной группы. Для этого установите "
    "курсор на один из помеченных сигнальных кружков и щелкните левой "
    "кнопкой мыши, окраска сигнального кружка измениться. \r"
    "Затем выделите (установив указатель и щелкнув левой кнопкой мыши) "
    "сигнальный кружок из непомеченной группы, в результате выделения "
    "на нем появится номер соответствующей пары. \r\r"
    "Повторное нажатие на сигнальный кружок отменит назначение пары. \r\r"
    "Фиксацию пар можно менять до окончательного ввода ответа. \r\r"
    "Если количество элементов в группах не одинаково, то "
    "некоторые элементы остаются непомеченными.\r\r"
    "Когда, по вашему мнению, ответ готов - нажмите клавишу 'Готово' "
    " или 'Следующее'.";

const char *const NoRules = "Для заданий этого вида правила ввода ответа не предусмотрены.";
const char *const NoMaterial = "Материал для повторения к данному заданию не предусмотрен.";
const char *const FileCut = "\r\n\r\n... (файл длиннее; показано его начало)";

Font timesNewRoman(bool bold) { return Font{QStringLiteral("Times New Roman"), 12, bold}; }

Label &addLabel(Form &form, int index, bool bold)
{
    auto &label = form.add<Label>(QStringLiteral("Label1"), index);
    label.setFont(timesNewRoman(bold));
    label.setWordWrap(true);
    label.setBackStyle(BackStyle::Transparent);
    // Otherwise an ampersand in a caption, such as one in a file path put into the body, would be
    // taken as an access-key mark instead of being shown.
    label.setUseMnemonic(false);
    return label;
}

}  // namespace

// The reference members bind to controls added to this same form; the Form base is built before
// them, so add can already be used in the initialisers.
ORB_Help::ORB_Help()
    : Form(QStringLiteral("ORB_Help")),
      heading_(addLabel(*this, 0, true)),
      body_(addLabel(*this, 1, false)),
      fileText_(add<TextBox>(QStringLiteral("RTBox")))
{
    setCaption(QStringLiteral("Помощь"));
    setBackColor(HelpBack);
    setBorderStyle(BorderStyle::Sizable);
    setMinButton(false);
    setMaxButton(false);
    move(0, 0, DesignWidth, DesignHeight);
    heading_.setAlignment(Alignment::Center);
    // The heading's height follows its text, so that the body starts below it.
    heading_.setAutoSize(true);
    // A placeholder: the opener for "look" replaces it with the file path, the other two topics
    // replace it on activation.
    body_.setCaption(QStringLiteral("Label1"));
    // A screen reader's user reaches the text by the focus: the body takes
    // it, the heading heads it.
    body_.setFocusable(true);
    heading_.setAccessibleRole(AccessibleRole::Heading);
    fileText_.setMultiLine(true);
    fileText_.setScrollBars(2);
    fileText_.setFont(Font{QStringLiteral("Courier New"), 10});
    // The form must see keys before the focused control does, or Esc would go to the text box and
    // not reach onFormKeyDown.
    setKeyPreview(true);
}

ORB_Help::Topic ORB_Help::topicOf(const QString &tag)
{
    // The match is exact and case-sensitive: "Help" or an empty tag gives Unknown, for which
    // onActivate changes no caption.
    if (tag == QLatin1String("help"))
        return Topic::Help;
    if (tag == QLatin1String("look"))
        return Topic::Look;
    if (tag == QLatin1String("comment"))
        return Topic::Comment;
    return Topic::Unknown;
}

ORB_Help::Rules ORB_Help::rulesFor(items::ItemKind kind)
{
    switch (items::answerBand(kind)) {
    case items::AnswerBand::Typing:
        return {QStringLiteral("Напишите ответ"), QString::fromUtf8(TypedAnswerRules), 0.9, 0.42};
    case items::AnswerBand::Marking:
        return {QStringLiteral("Отметьте один или несколько верных ответов"), QString::fromUtf8(ChoiceRules), 0.8, 0.38};
    case items::AnswerBand::Sequencing:
        return {QStringLiteral("Установите правильную последовательность"), QString::fromUtf8(OrderingRules), 0.95,
                0.55};
    case items::AnswerBand::Pairing:
        return {QStringLiteral("Установите соответствие"), QString::fromUtf8(MatchingRules), 0.95, 0.48};
    case items::AnswerBand::Beyond:
        break;
    }
    // The zero width tells showRules to leave the window's size and heading as they are and to set
    // the body alone.
    return {QString(), QString::fromUtf8(NoRules), 0, 0};
}

std::optional<QString> ORB_Help::readProtocolFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(MaxFileBytes);
    // Anything left after the read means the file is over the limit: one of 1048576 bytes is shown
    // whole, one of 1048577 loses its last byte and gets the notice.
    const bool cut = !file.atEnd();
    QString text = startup::fromAnsi(bytes);
    if (cut)
        text += QString::fromUtf8(FileCut);
    return text;
}

void ORB_Help::onLoad()
{
    // The box stays hidden until a protocol file has been read, so the body is what shows for the
    // other topics and after a failed read.
    fileText_.hide();
    arrange();
}

void ORB_Help::onResize() { arrange(); }

void ORB_Help::onFormKeyDown(forms::KeyEvent &e)
{
    if (e.keyCode != keys::Escape || e.shift != shift::None)
        return;
    // Only Esc without Shift, Ctrl or Alt gets here; clearing the code marks the key as used
    // before the window goes.
    e.keyCode = 0;
    unload();
}

void ORB_Help::arrange()
{
    // With a client height of 2000 and a heading 300 high, the heading ends at 350, and the file
    // box starts there and is 1650 high. The max calls keep sizes from turning negative when the
    // window is smaller than its heading.
    const double w = scaleWidth(), h = scaleHeight();
    heading_.move(0, 50, w, heading_.height());
    fileText_.move(0, heading_.bottom(), w, std::max(h - heading_.height() - heading_.top(), 0.0));
    body_.move(50, heading_.height() + 50, std::max(w - 100, 0.0), std::max(h - heading_.height(), 0.0));
}

void ORB_Help::onActivate()
{
    // A window can be activated more than once; filling it again would undo a size the user has
    // chosen and read the file anew.
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    switch (topicOf(tag())) {
    case Topic::Help: showRules(); break;
    case Topic::Look: showProtocolFile(); break;
    case Topic::Comment:
        setCaption(QStringLiteral("комментарии"));
        body_.setCaption(QString::fromUtf8(NoMaterial));
        break;
    case Topic::Unknown: break;
    }
    // The topic may have changed the window's size and the heading's text, and with it the
    // heading's height, so the layout made in onLoad no longer fits.
    arrange();
    // The focus on the text shown, the body or the file's text.
    if (!fileText_.setFocus())
        body_.setFocus();
}

void ORB_Help::showRules()
{
    setCaption(QStringLiteral("Правила ввода ответов"));
    const Rules rules = rulesFor(itemKind_);
    if (rules.width > 0) {
        const ScreenInfo &scr = screen();
        // On a screen 15360 wide, a marking item's share of 0.8 gives a width of 12288; trunc
        // drops any fraction.
        move(0, 0, std::trunc(scr.width * rules.width), std::trunc(scr.height * rules.height));
        heading_.setCaption(rules.heading);
    }
    body_.setCaption(rules.body);
}

void ORB_Help::showProtocolFile()
{
    setCaption(QStringLiteral("Просмотр рекомендаций"));
    // QRectF counts as empty when its width or height is zero or less.
    if (!resultPanel_.isEmpty())
        move(resultPanel_.left(), resultPanel_.top(), resultPanel_.width(), resultPanel_.height());
    // Here the body's caption is the file's path, not text to read. If reading fails, the early
    // return leaves that path on view under the heading.
    const std::optional<QString> text = readProtocolFile(body_.caption());
    if (!text)
        return;
    body_.hide();
    fileText_.setText(*text);
    fileText_.show();
    // Enabled yet locked: the text can take the focus and be scrolled, but not edited.
    fileText_.setEnabled(true);
    fileText_.setLocked(true);
}

namespace {

void showHelp(ORB_Help &help, const QString &tag, const QString &heading)
{
    // The tag and heading go in before showModal, since activation happens inside that call and
    // chooses the topic by the tag.
    help.setTag(tag);
    help.heading().setCaption(heading);
    ModalShower::current().showModal(help);
}

}  // namespace

void ShowAnswerRules(items::ItemKind kind)
{
    ORB_Help help;
    help.setItemKind(kind);
    // The empty heading remains for kinds without rules; for the others showRules puts its own in.
    showHelp(help, QStringLiteral("help"), QString());
}

void ShowProtocolNote(const QString &heading, const QString &fileName, const QRectF &resultPanel)
{
    ORB_Help help;
    // The path travels in the body's caption, from which showProtocolFile takes it.
    help.body().setCaption(fileName);
    help.setResultPanelPlace(resultPanel);
    showHelp(help, QStringLiteral("look"), heading);
}

void ShowComment()
{
    ORB_Help help;
    showHelp(help, QStringLiteral("comment"), QStringLiteral("Материал для повторения к данному заданию"));
}

}  // namespace orbita::review
