/*
 * Builds two small forms in their constructors and then drives them through event handlers that
 * find controls again by name. A press of cmdOK in Login checks the typed password, hides the
 * dialog and runs Welcome modally on the stack. The tick count that Welcome closes with comes back
 * as the result of that modal call, and Login is shown again for another try. Both forms append to
 * the one log list owned by Login, so a test can read the events of the two windows in a single
 * sequence.
 */
#pragma once
// Small windows built on the forms layer for its tests: a login dialog (a
// journal combo box with item data, a password box, OK as the default and
// Cancel as the cancel button) that opens a welcome window with a clock
// timer when the password is right.

#include "forms/form.h"
#include "forms/modal.h"

#include <QStringList>

namespace demo {

using namespace orbita::forms;

// The welcome window: counts the ticks of its one-second timer and closes
// with the count as its result.
class Welcome : public Form {
public:
    // The list is held by reference, so it must outlive the form; Login passes its own member,
    // which does.
    explicit Welcome(QStringList &log) : Form(QStringLiteral("Welcome")), log_(log)
    {
        setCaption(QStringLiteral("Добро пожаловать"));
        setBorderStyle(BorderStyle::FixedSingle);
        move(0, 0, 3600, 1800);
        // Inside the constructor this name hides the counter member of the same name, so ticks
        // here means the label. The counter keeps its initial 0, which the caption set below
        // matches.
        auto &ticks = add<Label>(QStringLiteral("lblTicks"));
        ticks.move(120, 120, 2400, 300);
        ticks.setCaption(QStringLiteral("0"));
        add<Button>(QStringLiteral("cmdClose")).move(120, 600, 1215, 375);
        get<Button>(QStringLiteral("cmdClose")).setCaption(QStringLiteral("Закрыть"));
        auto &clock = add<Timer>(QStringLiteral("tmrClock"));
        clock.setInterval(1000);
    }
    int ticks = 0;

protected:
    void onLoad() override { log_ << QStringLiteral("Welcome load"); }
    void onActivate() override { log_ << QStringLiteral("Welcome activate"); }
    void onUnload(bool &) override { log_ << QStringLiteral("Welcome unload"); }
    void onTimer(Timer &) override
    {
        // Counted before it is logged and shown, so the third tick logs "Welcome tick 3" and the
        // label reads 3.
        ++ticks;
        log_ << QStringLiteral("Welcome tick %1").arg(ticks);
        get<Label>(QStringLiteral("lblTicks")).setCaption(QString::number(ticks));
    }
    void onClick(Control &c) override
    {
        log_ << QStringLiteral("Welcome click %1").arg(c.displayName());
        if (c.is(QStringLiteral("cmdClose")))
            close(ticks);
    }

private:
    QStringList &log_;
};

// The login dialog. Entries are (name, password); the combo box lists the
// names with the entry's number as item data, so that two entries of the
// same name stay apart.
class Login : public Form {
public:
    struct Entry {
        QString name;
        QString password;
    };

    // The list is moved into the member, so the body must read entries_; the parameter has been
    // emptied by then.
    explicit Login(QList<Entry> entries = defaultEntries()) : Form(QStringLiteral("DemoLogin")), entries_(std::move(entries))
    {
        setCaption(QStringLiteral("Вход"));
        setBorderStyle(BorderStyle::FixedDialog);
        setControlBox(false);
        setStartUpPosition(StartUpPosition::CenterScreen);
        setBackColor(0xC0C0C0);
        move(0, 0, 4800, 2400);

        auto &journalLabel = add<Label>(QStringLiteral("lblJournal"));
        journalLabel.move(120, 150, 900, 285);
        journalLabel.setCaption(QStringLiteral("Журнал:"));
        journalLabel.setBackStyle(BackStyle::Transparent);

        auto &combo = add<ComboBox>(QStringLiteral("ComboJur"));
        combo.move(1080, 120, 3360, 315);
        combo.setTabIndex(0);
        // The item data is the index into entries_, which onClick uses to find the password. With
        // the default entries, the two items of the same name carry 1 and 2.
        for (int i = 0; i < entries_.size(); ++i)
            combo.addItem(entries_[i].name, i);

        auto &passwordLabel = add<Label>(QStringLiteral("lblPassword"));
        passwordLabel.move(120, 600, 900, 285);
        passwordLabel.setCaption(QStringLiteral("Пароль:"));
        passwordLabel.setBackStyle(BackStyle::Transparent);

        auto &password = add<TextBox>(QStringLiteral("txtPassword"));
        password.move(1080, 570, 3360, 315);
        password.setPasswordChar(QLatin1Char('*'));
        password.setTabIndex(1);

        auto &ok = add<Button>(QStringLiteral("cmdOK"));
        ok.move(1080, 1200, 1215, 375);
        ok.setCaption(QStringLiteral("OK"));
        ok.setTabIndex(2);
        ok.setToolTip(QStringLiteral("Войти"));
        setDefaultButton(&ok);

        auto &cancel = add<Button>(QStringLiteral("cmdCancel"));
        cancel.move(2400, 1200, 1215, 375);
        cancel.setCaption(QStringLiteral("Cancel"));
        cancel.setTabIndex(3);
        setCancelButton(&cancel);

        auto &status = add<Label>(QStringLiteral("lblStatus"));
        status.move(120, 1740, 4320, 300);
        status.setForeColor(0x0000FF);
        // Hidden until a password is refused; the next change of the password text hides it again.
        status.setVisible(false);
    }

    static QList<Entry> defaultEntries()
    {
        return {{QStringLiteral("Первая"), QStringLiteral("alpha")},
                {QStringLiteral("Вторая"), QStringLiteral("beta")},
                {QStringLiteral("Вторая"), QStringLiteral("gamma ")}};
    }

    QStringList log;
    // Stays -1 until a password is accepted, as 0 is a real entry.
    int opened = -1;        // the entry of the last accepted password
    // Stays -1 until a welcome window has returned, which tells that apart from one closed before
    // its first tick (0).
    int welcomeTicks = -1;  // what the welcome window returned

protected:
    void onLoad() override { log << QStringLiteral("load"); }
    void onActivate() override
    {
        log << QStringLiteral("activate");
        auto &combo = get<ComboBox>(QStringLiteral("ComboJur"));
        // Without entries there is nothing to log in to, so the form unloads itself and returns
        // before it selects an item that does not exist.
        if (combo.count() == 0) {
            unload();
            return;
        }
        combo.setListIndex(0);
    }
    void onUnload(bool &) override { log << QStringLiteral("unload"); }
    void onChange(Control &c) override
    {
        if (c.is(QStringLiteral("txtPassword")))
            get<Label>(QStringLiteral("lblStatus")).setVisible(false);
    }
    void onClick(Control &c) override
    {
        // Clicks of other kinds of control arrive here too; they are kept out of the log and match
        // neither name below.
        if (c.kind() == Kind::Button)
            log << QStringLiteral("click %1").arg(c.displayName());
        if (c.is(QStringLiteral("cmdCancel"))) {
            unload();
        } else if (c.is(QStringLiteral("cmdOK"))) {
            auto &combo = get<ComboBox>(QStringLiteral("ComboJur"));
            auto &password = get<TextBox>(QStringLiteral("txtPassword"));
            const int i = combo.listIndex();
            // The index test comes first and short-circuits, so no item data is looked up when
            // nothing is selected (-1). Blanks around the typed text are dropped: " alpha " opens
            // entry 0.
            const bool right = i >= 0 && password.text().trimmed() == entries_[combo.itemData(i)].password;
            // Cleared whatever the outcome, but after the comparison, which needs the text.
            password.setText(QString());
            if (right) {
                opened = combo.itemData(i);
                hide();
                // Lives until the end of this block, longer than the modal call that uses it. The
                // dialog is hidden before and shown after, so the two are not on screen together.
                Welcome welcome(log);
                welcomeTicks = ModalShower::current().showModal(welcome);
                show();
            } else {
                auto &status = get<Label>(QStringLiteral("lblStatus"));
                status.setCaption(QStringLiteral("Неверный пароль"));
                status.setVisible(true);
            }
            // Reached after success and refusal alike, so the next attempt starts in the emptied
            // password box.
            password.setFocus();
            password.selectAll();
        }
    }

private:
    QList<Entry> entries_;
};

}  // namespace demo
