// The review's signs on real widgets (offscreen): the green tick, the red
// cross and the red question mark are painted left of their check boxes,
// on the item area or in the sign box over a picture, and nowhere else.
#include "surface_window.h"
#include "engine/testing_session.h"

#include "engine/run_state.h"
#include "forms/qt/form_view.h"
#include "presentation/review_rendering.h"

#include <QtTest>

using namespace orbita;
using namespace orbita::forms;

namespace {

class ReviewWindow : public Form {
public:
    ReviewWindow() : Form(QStringLiteral("TP_PrintTZ")), bar(add<PictureBox>(QStringLiteral("PctDown"))), surface(*this, bar)
    {
        setBorderStyle(BorderStyle::None);
        setClientSize(12000, 9000);
        bar.move(0, 8400, 12000, 600);
    }
    PictureBox &bar;
    presentation::ReviewSurface surface;
};

// Pixels of the image inside rect that are mostly green or mostly red.
std::pair<int, int> greenAndRed(const QImage &image, const QRect &rect)
{
    int green = 0, red = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 100 && c.blue() < 100)
                ++green;
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                ++red;
        }
    return {green, red};
}

// The sign place of a check box widget, in its parent's pixels.
QRect signPlace(const QWidget *check)
{
    const QRect g = check->geometry();
    return QRect(g.left() - g.width() * 3 / 2, g.top(), g.width() * 3 / 2, g.height() * 6 / 5);
}

}  // namespace

class TestReviewView : public QObject {
    Q_OBJECT

    engine::TestingSession session;

private Q_SLOTS:
    void signsBesideTheirBoxes()
    {
        ReviewWindow w;
        items::CurrentItem &item =
            test::choiceItem(session, 3, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        item.OptionRight = {true, true, false, false};
        item.OptionRightRef = {true, false, true, false};
        session.run.ControlMode = engine::ControlModeKind::SelfControl;
        presentation::RenderReviewItem(w.surface, session, presentation::ReviewTag);
        // A picture over the third option's sign place.
        Image &picture = w.surface.items().contentImage();
        const CheckBox &third = w.surface.items().check(2);
        picture.move(0, third.top() - 100, third.left(), third.height() + 400);
        picture.show();
        presentation::DrawMarks(w.surface, QStringLiteral("FG"), 2);
        w.show();
        qt::FormView view(w);
        view.present();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QWidget *area = view.widgetOf(w.surface.items().area());
        QVERIFY(area);
        const QImage shot = area->grab().toImage();
        const auto at = [&](int i) { return signPlace(view.widgetOf(w.surface.items().check(i))); };
        const auto [tickGreen, tickRed] = greenAndRed(shot, at(0));
        QVERIFY2(tickGreen > 10 && tickRed == 0, qPrintable(QStringLiteral("%1 %2").arg(tickGreen).arg(tickRed)));
        const auto [crossGreen, crossRed] = greenAndRed(shot, at(1));
        QVERIFY(crossRed > 10 && crossGreen == 0);
        // The fourth option is neither right nor marked: no sign.
        const auto [noGreen, noRed] = greenAndRed(shot, at(3));
        QCOMPARE(noGreen + noRed, 0);
        // The third one's tick and question mark stand in the box over the picture.
        QVERIFY(w.surface.signBox(2).visible());
        QWidget *box = view.widgetOf(w.surface.signBox(2));
        QVERIFY(box && box->isVisible());
        const auto [boxGreen, boxRed] = greenAndRed(box->grab().toImage(), box->rect());
        QVERIFY(boxGreen > 10 && boxRed > 10);
        // Nothing right of the check boxes.
        const QRect options(at(0).right() + 60, 0, shot.width(), shot.height());
        const auto [elsewhereGreen, elsewhereRed] = greenAndRed(shot, options);
        QCOMPARE(elsewhereGreen + elsewhereRed, 0);
        session.run.ControlMode = engine::ControlModeKind::Cancelled;
    }
};

QTEST_MAIN(TestReviewView)
#include "tst_review_view.moc"
