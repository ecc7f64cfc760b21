// The desktop services with Qt, offscreen: a message box rendered by the one
// renderer, the open-file dialog with the windows' filter, and the help
// window with its page.
#include "view_keys.h"
#include "forms/message_box.h"
#include "forms/qt/convert.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "forms/qt/qt_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;

namespace {

// Runs f on the modal widget of type W once it is shown.
template <class W, class F>
void whenShown(F f)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        // The active modal widget is not always set by the time the dialog
        // shows on the offscreen platform; look among the visible windows.
        W *shown = qobject_cast<W *>(QApplication::activeModalWidget());
        for (QWidget *top : QApplication::topLevelWidgets())
            if (!shown && top->isVisible())
                shown = qobject_cast<W *>(top);
        if (shown) {
            timer->stop();
            timer->deleteLater();
            f(shown);
        }
    });
    timer->start();
}

using test::pressKey;

}  // namespace

class TestDesktopView : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        useQtScreen();
    }

    void messageBoxView()
    {
        MessageBox box(QStringLiteral("Первая строка\r\rвторая"), msgbox::YesNo | msgbox::Critical | msgbox::DefaultButton2,
                       QStringLiteral("Тестирование"));
        box.show();
        FormView view(box);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const double dx = view.logicalDpiX(), dy = view.logicalDpiY();
        QCOMPARE(view.windowTitle(), QStringLiteral("Тестирование"));
        QVERIFY(!(view.windowFlags() & Qt::WindowCloseButtonHint));
        auto *text = qobject_cast<QLabel *>(view.widgetOf(box.message()));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Первая строка\n\nвторая"));
        const Label &label = box.message();
        QCOMPARE(text->geometry(), twipsToPixels(label.left(), label.top(), label.width(), label.height(), dx, dy));
        // The text fits its label as Qt sets it.
        QVERIFY(text->heightForWidth(text->width()) <= text->height() || text->sizeHint().height() <= text->height());
        auto *yes = qobject_cast<QPushButton *>(view.widgetOf(box.button(0)));
        auto *no = qobject_cast<QPushButton *>(view.widgetOf(box.button(1)));
        QVERIFY(yes && no);
        QCOMPARE(yes->text(), QStringLiteral("Да"));
        QCOMPARE(no->text(), QStringLiteral("Нет"));
        QVERIFY(no->isDefault());
        QVERIFY(view.widgetOf(box.icon())->isVisible());
        QCOMPARE(view.clientArea()->size(),
                 QSize(twipsToPixels(box.scaleWidth(), dx), twipsToPixels(box.scaleHeight(), dy)));
    }

    void messageBoxShownModally()
    {
        QtModalShower shower;
        ScopedModalShower use(shower);
        whenShown<FormView>([](FormView *v) { pressKey(v, Qt::Key_Escape); });
        QCOMPARE(msgBox(QStringLiteral("Нет ответа"), msgbox::OKCancel), msgbox::Cancel);
        whenShown<FormView>([](FormView *v) { pressKey(v, Qt::Key_Return); });
        QCOMPARE(msgBox(QStringLiteral("Да?"), msgbox::YesNo), msgbox::Yes);
    }

    void nameFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("qt");
        QTest::newRow("journal") << "Журнал СБД(*.adm)|*.adm|" << QStringList{"Журнал СБД(*.adm)"};
        QTest::newRow("patterns appended") << "Базы|*.mdb;*.accdb|" << QStringList{"Базы (*.mdb *.accdb)"};
        QTest::newRow("semicolons in the description") << "Базы (*.mdb;*.accdb)|*.mdb;*.accdb|"
                                                        << QStringList{"Базы (*.mdb *.accdb)"};
        QTest::newRow("description of other patterns") << "Все (*.*)|*.adm|" << QStringList{"Все (*.*) (*.adm)"};
        QTest::newRow("no description") << "|*.adm|" << QStringList{"(*.adm)"};
    }
    void nameFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, qt);
        QCOMPARE(qtNameFilters(filter), qt);
    }

    void openFileDialog()
    {
        // Qt's own file dialog reads its folder in a background thread and, on
        // the offscreen platform, now and then never reports itself shown; run
        // this only where asked (a desktop session).
        if (qEnvironmentVariableIsEmpty("ORBITA_REAL_DIALOG_TESTS"))
            QSKIP("set ORBITA_REAL_DIALOG_TESTS=1 to drive Qt's real file dialog");
        const QString journal = dir_.filePath(QStringLiteral("Jur.adm"));
        QFile f(journal);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        OpenFileRequest request;
        request.title = QStringLiteral("Выберите Журнал Системных Баз Данных");
        request.filter = QStringLiteral("Журнал СБД(*.adm)|*.adm|");
        request.initialDir = dir_.path();
        QtFileDialog dialog;

        QString title;
        QStringList filters;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        whenShown<QFileDialog>([&](QFileDialog *d) {
            title = d->windowTitle();
            filters = d->nameFilters();
            mode = d->fileMode();
            // The dialog reads its folder in the background: until it has,
            // the selection may not take and accept() may refuse; try again.
            auto attempt = std::make_shared<std::function<void()>>();
            *attempt = [d, journal, attempt] {
                d->selectFile(journal);
                if (d->selectedFiles().value(0) == journal)
                    static_cast<QDialog *>(d)->accept();
                if (d->isVisible())
                    QTimer::singleShot(20, d, [attempt] { (*attempt)(); });
            };
            (*attempt)();
        });
        QCOMPARE(dialog.getOpenFileName(request), journal);
        QCOMPARE(title, request.title);
        QCOMPARE(filters, QStringList{QStringLiteral("Журнал СБД(*.adm)")});
        QCOMPARE(mode, QFileDialog::ExistingFile);

        whenShown<QFileDialog>([](QFileDialog *d) { d->reject(); });
        QCOMPARE(dialog.getOpenFileName(request), QString());
    }

    void helpWindow()
    {
        const QString page = dir_.filePath(QStringLiteral("help.html"));
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html><head><meta charset=\"utf-8\"><title>Правила</title></head>"
                "<body><h1 id=\"contents\">Содержание</h1><p>Текст</p></body></html>");
        f.close();
        QtHelpViewer viewer;
        QVERIFY(viewer.showHelp(page, HelpCommand::Contents));
        QTextBrowser *browser = viewer.browser();
        QVERIFY(browser);
        QVERIFY(QTest::qWaitForWindowExposed(browser));
        QCOMPARE(browser->windowTitle(), QStringLiteral("Правила"));
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Содержание")));
        QVERIFY(browser->isReadOnly());
        // Opened again: the same window.
        QVERIFY(viewer.showHelp(page, HelpCommand::Contents));
        QCOMPARE(viewer.browser(), browser);

        // A missing page: a warning, and false.
        QString warning;
        whenShown<QMessageBox>([&](QMessageBox *m) {
            warning = m->text();
            m->accept();
        });
        QVERIFY(!viewer.showHelp(dir_.filePath(QStringLiteral("none.html")), HelpCommand::Contents));
        QVERIFY(warning.contains(QStringLiteral("none.html")));
    }

    void beepAndEnd()
    {
        QtServices services;
        QCOMPARE(&Beeper::current(), static_cast<Beeper *>(&services.beeper));
        Beeper::current().beep();  // nothing to hear offscreen; it must not fail
        auto *stray = new QWidget;
        stray->setAttribute(Qt::WA_DeleteOnClose);
        stray->show();
        QPointer<QWidget> watch(stray);
        services.program.end();
        QVERIFY(services.program.ended());
        QTRY_VERIFY(!watch);  // closed with the program
    }
};

QTEST_MAIN(TestDesktopView)
#include "tst_desktop_view.moc"
