// The about window rendered with Qt, offscreen: size in pixels from twips,
// white background, its texts and colours, Esc closing it through Qt.
#include "../forms/view_keys.h"
#include "review/orb_about.h"

#include "forms/qt/convert.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace orbita;
using namespace orbita::forms;
using namespace orbita::forms::qt;
using review::ORB_About;

namespace {

using test::pressKey;

}  // namespace

// Puts a FormView over the ORB_About model and compares the Qt widgets with the model's values
// converted to pixels. The first test presents the view itself; the second lets a QtModalShower
// create it and closes the window with a real key event from inside the modal loop.
class TestOrbAboutView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the call is in force before either test
    // creates a window.
    void initTestCase() { useQtScreen(); }

    void widgetsFollowTheModel()
    {
        ORB_About about;
        about.show();
        FormView view(about);
        view.present();
        // The widgets are measured only after the window system has exposed the window.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Each axis is converted with its own resolution. At 96 dpi 1440 twips become 96 pixels.
        const double dx = view.logicalDpiX(), dy = view.logicalDpiY();
        QCOMPARE(view.windowTitle(), QStringLiteral("Об Орбите ОРБ_ТЕСТ"));
        QCOMPARE(view.clientArea()->size(),
                 QSize(twipsToPixels(about.scaleWidth(), dx), twipsToPixels(about.scaleHeight(), dy)));
        QCOMPARE(view.clientArea()->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!(view.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(view.windowFlags() & Qt::WindowMinimizeButtonHint));

        auto *version = qobject_cast<QLabel *>(view.widgetOf(about.versionLabel(ORB_About::VersionNumber)));
        auto *caption = qobject_cast<QLabel *>(view.widgetOf(about.versionLabel(ORB_About::VersionCaption)));
        auto *warning = qobject_cast<QLabel *>(view.widgetOf(about.disclaimer(ORB_About::DisclaimerCaption)));
        auto *text = qobject_cast<QLabel *>(view.widgetOf(about.disclaimer(ORB_About::DisclaimerText)));
        auto *ok = qobject_cast<QPushButton *>(view.widgetOf(about.cmdOK()));
        // qobject_cast gives null for a widget of another class. QVERIFY leaves the test then, so
        // the pointers below are not followed.
        QVERIFY(version && caption && warning && text && ok);
        QCOMPARE(version->text(), ORB_About::programVersion());
        QCOMPARE(caption->text(), QStringLiteral("Версия:"));
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QVERIFY(caption->font().bold());
        QCOMPARE(warning->palette().color(QPalette::WindowText), QColor(0xC0, 0, 0));
        QVERIFY(text->wordWrap());
        QVERIFY(ok->isDefault());
        const Label &v = about.versionLabel(ORB_About::VersionNumber);
        QCOMPARE(version->geometry(), twipsToPixels(v.left(), v.top(), v.width(), v.height(), dx, dy));
        // The version stands right of its caption and the warning fits above the button.
        QVERIFY(version->geometry().left() >= caption->geometry().right());
        // The height the wrapped text needs at this width must fit into the label, or its last
        // lines would be cut off.
        QVERIFY(text->heightForWidth(text->width()) <= text->height());
        // QRect::bottom() is the last pixel row inside the rectangle. A label at 100 with height
        // 50 ends at 149, so a button at 150 passes.
        QVERIFY(text->geometry().bottom() < ok->geometry().top());
    }

    void escapeClosesThroughQt()
    {
        QtModalShower shower;
        // Declared after the shower and before the window, so the window is destroyed first and
        // the shower last.
        ScopedModalShower use(shower);
        ORB_About about;
        // showModal() returns only when the window has closed, so the key press is queued
        // beforehand and runs from the modal event loop.
        QTimer::singleShot(0, [&] {
            // The view is tested for null before it is used. The macro keeps processing events
            // while it waits for the window to become visible and active.
            QTRY_VERIFY(shower.viewOf(about) && shower.viewOf(about)->isVisible() && about.isActive());
            pressKey(shower.viewOf(about), Qt::Key_Escape);
        });
        shower.showModal(about);
        QVERIFY(!about.isLoaded());
    }
};

// The views are widgets, so this program needs the full application object and not the guiless
// main.
QTEST_MAIN(TestOrbAboutView)
#include "tst_orb_about_view.moc"
