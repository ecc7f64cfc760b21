#pragma once
// The main window St_FirstW: today's test library as a tree, two status
// bars (StBar(0) the library, StBar(1) the bank and test), the pictures
// ImgFon(0..2) and the menu MnuTest(1..4). It is shown modally by the
// start-up window once a system database is open, and closing it ends the
// login.
//
// Controls: TrvBT (the tree: bank nodes with icon "1", test nodes with icon
// "2"), StBar(0) (simple style), StBar(1) (one panel), ImgFon(0) (an empty
// area), ImgFon(1) (the help icon), ImgFon(2) (the emblem, opens the about
// window), MnuTest(1) "Библиотека ", MnuTest(2) "Тестирование", MnuTest(3)
// "Инструкции", MnuTest(4) "Выход".

#include "forms/control_array.h"
#include "forms/form.h"
#include "library/library_tree.h"

#include <QString>

#include <functional>

namespace orbita::library {

// The testing engine's entry, given to the main window by the program's
// wiring: runs admission, the test and its results for the chosen test
// (station state IdNTZ, IdTest, the open bank) and returns when the run is
// over.
class TestStarter {
public:
    virtual ~TestStarter();
    virtual void startTesting() = 0;
};

// ShowDataError: the data-access message of an error number, with a beep,
// in a message box with the exclamation icon and the program's title.
void ShowDataError(int number, const QString &subject, const QString &description);

// The message of a schedule that cannot be read (LibraryTree::
// scheduleError): what failed in Russian (dataErrorDescription), never the
// backend's text. ShowScheduleError logs the failure whole (orbita.library)
// and shows the message as ShowDataError does.
QString scheduleErrorMessage(const db::DbError &e);
void ShowScheduleError(const db::DbError &e);

// ShowStationStatus: writes the station state into the status bars of the
// main window being shown (nothing when none is).
void ShowStationStatus();

class St_FirstW : public forms::Form {
public:
    // A chosen test is started through `starter`; none: starting does nothing.
    explicit St_FirstW(TestStarter *starter = nullptr);
    ~St_FirstW() override;

    // The main window that exists now, or nullptr.
    static St_FirstW *instance();

    // (Re)builds the tree from SysDb for today. Throws db::DbError when the
    // library header cannot be read (the tree is then left as it was).
    // With no test scheduled today it shows the message and unloads the
    // window; a schedule that cannot be read is told (ShowScheduleError),
    // and the window unloads unless it shows a tree already, which stays.
    void FillLibraryTree();
    // Starts the test of the selected node (through the bank connection).
    void StartSelectedTest();
    void ShowStationStatus();

    // The status bars StBar(i), the pictures ImgFon(i) and the menu MnuTest(i).
    enum Bar { LibraryBar = 0, BankAndTestBar = 1 };
    enum Picture { EmptyArea = 0, HelpIcon = 1, Emblem = 2 };
    enum MenuItem { LibraryMenu = 1, TestingMenu = 2, InstructionsMenu = 3, ExitMenu = 4 };

    // The controls, made once in the constructor.
    forms::Tree &tree() const { return *tree_; }                              // TrvBT
    forms::StatusBar &statusBar(Bar b) const { return bars_[b]; }             // StBar(b)
    forms::Image &picture(Picture p) const { return pictures_[p]; }           // ImgFon(p)
    forms::Menu &menuItem(MenuItem m) const { return menu_[m]; }              // MnuTest(m)

    // The help file beside the program: orb_otvet.html.
    static QString helpFilePath();

protected:
    void onLoad() override;
    void onClick(forms::Control &c) override;
    void onDblClick(forms::Control &c) override;
    void onKeyPress(forms::Control &c, int &ch) override;
    void onNodeClick(forms::Tree &t, int node) override;

private:
    TestStarter *starter_ = nullptr;
    void treeClicked();
    void openHelp();
    void openAbout();
    forms::Tree *tree_ = nullptr;
    forms::ControlArray<forms::StatusBar, BankAndTestBar + 1> bars_;
    forms::ControlArray<forms::Image, Emblem + 1> pictures_;
    forms::ControlArray<forms::Menu, ExitMenu + 1> menu_;
};

}  // namespace orbita::library
