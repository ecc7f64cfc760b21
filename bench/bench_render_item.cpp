// From the click on "Следующее" to the next item on the screen, in the
// testing window on real widgets, the way the station repaints: the click is
// a mouse click on the button's widget, which judges the answer, loads,
// shuffles and lays out the next item and brings the widgets up to the
// model; then the event loop runs until the window has been painted into
// its backing store and flushed to the window system (on X11 with a round
// trip to the server, so that the picture has reached it). Two cases, each a
// run of items alternating between two items of the kind: a choice item with
// 20 text options, and a choice item with 6 picture options (OLE objects
// holding 160 x 120 bitmaps, as a plain bank stores them). Before each timed
// click an option is ticked by a click on its check box (not timed). One
// line per case and window size: the median and the 95th percentile of the
// whole step, of the handler and of the repaint alone.
// Goal: the 95th percentile under 8 ms (half a frame), pictures included.
//
//   bench_render_item [--runs N] [WIDTHxHEIGHT...]   (default 1280x1024 1920x1080, 300 items a case)
//
// Run it under X (Xvfb with a screen at least as large as the largest size);
// without a display it uses the offscreen platform, where "flushed" is a
// copy into memory.
#include "bench_bank.h"
#include "engine/testing_session.h"
#include "demo/pictures.h"
#include "engine/orb_testing.h"
#include "engine/run_state.h"
#include "forms/modal.h"
#include "forms/qt/form_view.h"
#include "forms/qt/qt_modal.h"
#include "forms/qt/qt_screen.h"
#include "items/current_item.h"
#include "presentation/orb_test.h"
#include "startup/station_state.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef ORBITA_BENCH_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

using namespace orbita;

namespace {

// Waits until the window system has taken everything sent to it so far: on
// X11 a round trip to the server; elsewhere nothing more to wait for.
void windowSystemRoundTrip()
{
#ifdef ORBITA_BENCH_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t *c = x11->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
#endif
}

// Counts the paint events of a window's widgets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs the event loop until the pending repaint is done and flushed: passes
// of posted events (the widgets' update requests, which paint into the
// backing store and flush it) until a paint has happened, then one more.
void repaint(PaintCounter &counter)
{
    const int before = counter.paints;
    for (int pass = 0; pass < 20 && counter.paints == before; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    windowSystemRoundTrip();
}

constexpr int TextItems[2] = {1, 2};
constexpr int PictureItems[2] = {5, 6};

// A 160 x 120 picture of a coloured shape on white, different for each id.
QByteArray oleObject(int id)
{
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromHsv((id * 47) % 360, 200, 220));
    p.setPen(QPen(Qt::black, 2));
    if (id % 2)
        p.drawEllipse(20 + id % 20, 15, 110, 90);
    else
        p.drawRect(25, 20 + id % 20, 100, 70);
    p.end();
    return demo::accessOlePBrushObject(demo::bmpFileBytes(img));
}

void generateBank(const QString &path)
{
    auto c = db::Connection::open(path, db::OpenMode::Create);
    c->beginTransaction();
    for (const QString &statement : demo::schemaStatements(demo::DbKind::Bank))
        c->execute(statement);
    bench::Writer w(*c);
    w.options(9999);
    for (int id : TextItems)
        w.choice(id, 20);
    int picture = 1;
    for (int id : PictureItems) {
        w.item(id, 5);
        w.insert(QStringLiteral("OpenClose"), {QVariant(), id, 0.05, 0.03, 0.9, 0.15,
                                               QStringLiteral("Отметьте все фигуры красного цвета."), false, QVariant()});
        for (int i = 0; i < 6; ++i, ++picture) {
            w.insert(QStringLiteral("OLE"), {picture, oleObject(picture), QStringLiteral("Фигура %1").arg(picture)});
            w.insert(QStringLiteral("CloseOtvet"), {QVariant(), id, QString::number(picture), i % 2 == 0, QVariant()});
        }
    }
    // The picture items in three grid columns of cells 0.25 x 0.3 of the item area.
    c->execute(QStringLiteral("UPDATE TestZad SET Scheme='131', ElemLeft0=0.06, ElemTop0=0.25, ElemWidth0=0.25, "
                              "ElemHeight0=0.3 WHERE idtz IN (5, 6)"));
    c->commit();
    c->close();
}

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

// A run of the two items alternating, self-control, no verdicts: one click
// on "Следующее" (captioned "Готово") judges and moves on.
void prepareRun(engine::TestingSession &session, const int (&ids)[2], int runs)
{
    session.run = engine::TestingRun{};
    engine::TestingRun &run = session.run;
    run.ControlMode = engine::ControlModeKind::SelfControl;
    run.SelectionMode = engine::SelectionModeKind::OrderedByMera1;
    run.ScoringMethod = engine::ScoringMethodKind::RightShare;
    run.TimeMode = engine::TimeModeKind::NoLimit;
    run.ResultDisplay = QStringLiteral("111");
    QString scale = engine::GradeScaleA;
    engine::ParseGradeScale(session.run, scale);
    run.ShowAnswerResult = false;
    run.ShowClock = true;
    run.ShowCounter = true;
    for (int r = 0; r < runs + 2; ++r) {
        engine::RunItem item;
        item.Id = ids[r % 2];
        run.RunList.push_back(item);
    }
    run.SelectedCount = std::int32_t(run.RunList.size());
    run.ErrorReserve = run.SelectedCount;
    run.StartTime = QTime::currentTime();
}

struct Timings {
    std::vector<double> whole, handler, paint;
    QSize window;  // the window's inside, in pixels
};

// Plays the run in the testing window shown modally; returns the timings.
Timings play(engine::TestingSession &session, forms::qt::QtModalShower &shower, int runs)
{
    Timings t;
    bool failed = false;
    QTimer::singleShot(0, [&] {
        std::function<void()> go = [&] {
            presentation::ORB_Test *w = presentation::ORB_Test::current();
            forms::qt::FormView *view = w && w->isActive() ? shower.viewOf(*w) : nullptr;
            if (!view || !view->isVisible()) {
                QTimer::singleShot(10, go);
                return;
            }
            auto *next = qobject_cast<QPushButton *>(view->widgetOf(forms::ControlRef("CmdTest(2)")));
            PaintCounter counter;
            for (QWidget *child : view->findChildren<QWidget *>())
                child->installEventFilter(&counter);
            view->installEventFilter(&counter);
            t.window = view->size();
            for (int r = 0; r < runs && !failed; ++r) {
                auto *box = qobject_cast<QCheckBox *>(view->widgetOf(forms::ControlRef("FieldForCheck(0)")));
                if (!box || !box->isVisible() || !next) {
                    std::fprintf(stderr, "the item did not show\n");
                    failed = true;
                    break;
                }
                if (session.item.TypeTZ == items::ItemKind::ChoiceTextPictures && w->surface().elementOle(0).picture().isEmpty()) {
                    std::fprintf(stderr, "the option pictures did not load\n");
                    failed = true;
                    break;
                }
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
                repaint(counter);  // the tick painted, not timed
                QElapsedTimer clock;
                clock.start();
                QTest::mouseClick(next, Qt::LeftButton);
                const qint64 handled = clock.nsecsElapsed();
                repaint(counter);
                const qint64 painted = clock.nsecsElapsed();
                t.whole.push_back(double(painted) / 1e6);
                t.handler.push_back(double(handled) / 1e6);
                t.paint.push_back(double(painted - handled) / 1e6);
            }
            w->unload();
        };
        go();
    });
    presentation::ShowTestWindow(session);
    if (failed)
        std::exit(1);
    return t;
}

}  // namespace

int main(int argc, char *argv[])
{
    // The testing session the measured runs play in.
    orbita::engine::TestingSession session;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    forms::qt::useQtScreen();

    int runs = 300;
    std::vector<QSize> sizes;
    static const QRegularExpression sizeRe(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = args[++i].toInt(&ok);
            ok = ok && runs >= 10;
        } else if (const auto m = sizeRe.match(args[i]); m.hasMatch()) {
            sizes.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "usage: bench_render_item [--runs N (10 or more)] [WIDTHxHEIGHT...]\n");
            return 2;
        }
    }
    if (sizes.empty())
        sizes = {QSize(1280, 1024), QSize(1920, 1080)};

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Bank.mdb"));
    generateBank(path);
    auto &st = startup::station();
    st.AdoConNTZ = db::Connection::open(path, db::OpenMode::ReadOnly);
    st.NtzCoded = 0;
    st.NtzSource = path;
    st.NtzName = QStringLiteral("Банк");
    st.TestName = QStringLiteral("Тест");
    st.CurrentFio = QStringLiteral("Иванов И.И.");

    forms::qt::QtModalShower shower;
    forms::ScopedModalShower useShower(shower);
    const QScreen *screen = QGuiApplication::primaryScreen();
    std::printf("platform %s, screen %d x %d pixels, %d items per case (goal: the 95th percentile of click to "
                "flushed under 8 ms)\n",
                qPrintable(QGuiApplication::platformName()), screen->size().width(), screen->size().height(), runs);
    const forms::ScreenInfo real = forms::screen();
    const struct {
        const char *name;
        const int (&ids)[2];
    } cases[] = {{"20 text options", TextItems}, {"6 picture options", PictureItems}};
    for (const QSize &size : sizes) {
        // The testing window covers the screen the models are told of.
        forms::ScreenInfo shown = real;
        shown.width = size.width() * real.twipsPerPixelX();
        shown.height = size.height() * real.twipsPerPixelY();
        forms::setScreen(shown);
        for (const auto &c : cases) {
            prepareRun(session, c.ids, 20);
            play(session, shower, 20);  // warm-up
            prepareRun(session, c.ids, runs);
            const Timings t = play(session, shower, runs);
            const Figures whole = figures(t.whole), handler = figures(t.handler), paint = figures(t.paint);
            std::printf("%4d x %4d (window %4d x %4d), choice item, %-17s click to flushed: median %5.2f, 95%% %5.2f ms"
                        " | click handled: median %5.2f, 95%% %5.2f ms | repaint and flush: median %5.2f, 95%% %5.2f ms\n",
                        size.width(), size.height(), t.window.width(), t.window.height(), c.name, whole.median, whole.p95,
                        handler.median, handler.p95, paint.median, paint.p95);
            std::fflush(stdout);
        }
    }
    forms::setScreen(real);
    st.AdoConNTZ.reset();
    return 0;
}
