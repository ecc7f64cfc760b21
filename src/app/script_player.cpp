#include "app/script_player.h"

#include "app/text_regions.h"
#include "forms/qt/widget_actions.h"
#include "forms/services.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace orbita::app {

using namespace forms;

ScriptPlayer::ScriptPlayer(const QString &scriptText, const QString &snapshotFolder, qt::QtModalShower &shower,
                           int stepDelayMs)
    : folder_(snapshotFolder), shower_(shower), driver_(Script()), delay_(stepDelayMs)
{
    const QStringList lines = scriptText.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Step step;
        step.line = int(i + 1);
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        if (word == QLatin1String("snap")) {
            if (rest.isEmpty() || rest.contains(QLatin1Char('/')))
                throw ScriptError(QStringLiteral("line %1: snap needs a file name without folders").arg(step.line));
            step.type = Step::Snap;
            step.name = rest;
        } else if (word == QLatin1String("pause")) {
            bool ok = false;
            step.ms = rest.toInt(&ok);
            if (!ok || step.ms < 0)
                throw ScriptError(QStringLiteral("line %1: pause needs milliseconds").arg(step.line));
            step.type = Step::Pause;
        } else {
            Script one;
            try {
                one = Script::parse(line);
            } catch (const ScriptError &e) {
                throw ScriptError(QStringLiteral("line %1: %2").arg(step.line).arg(e.message()));
            }
            if (one.size() != 1)
                throw ScriptError(QStringLiteral("line %1: one action a line").arg(step.line));
            step.action = one.actions().front();
        }
        steps_.push_back(step);
    }
}

void ScriptPlayer::start()
{
    schedule(delay_);
}

void ScriptPlayer::schedule(int ms)
{
    QTimer::singleShot(ms, this, [this] { tick(); });
}

void ScriptPlayer::tick()
{
    if (failed_ || pos_ >= steps_.size())
        return;
    Form *top = shower_.topForm();
    // Wait for the window on top to be shown and active (a window opened by
    // the last step, or the one below when that closed).
    if (!top || !top->visible() || !top->isActive()) {
        schedule(100);
        return;
    }
    const Step step = steps_[pos_++];
    // Scheduled first: an action that opens a modal window returns only when
    // that window has closed, and the next steps are played in it.
    switch (step.type) {
    case Step::Pause:
        schedule(step.ms);
        return;
    case Step::Snap:
        snap(step.name);
        schedule(delay_);
        return;
    case Step::Act:
        schedule(delay_);
        try {
            // As the user's own clicks and keys on the widgets where they
            // have a widget form, else on the window model.
            qt::FormView *view = shower_.viewOf(*top);
            if (!view || !qt::performOnWidgets(*view, step.action))
                driver_.perform(*top, step.action);
        } catch (const FormsError &e) {
            fail(QStringLiteral("line %1 (%2) on %3: %4")
                     .arg(step.line)
                     .arg(step.action.describeOn(*top), describeForm(*top), e.message()));
        }
        return;
    }
}

void ScriptPlayer::snap(const QString &name)
{
    QPixmap shot;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        shot = screen->grabWindow(0);
    if (shot.isNull()) {
        // Platforms without a screen to grab: the window on top.
        if (Form *top = shower_.topForm()) {
            if (qt::FormView *view = shower_.viewOf(*top))
                shot = view->grab();
        }
    }
    QDir().mkpath(folder_);
    const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
    if (shot.isNull() || !shot.save(path, "PNG"))
        fail(QStringLiteral("cannot save the screenshot %1").arg(path));
    else
        std::fprintf(stderr, "orbita: saved %s\n", qPrintable(QDir::toNativeSeparators(path)));
    // Where the texts of the window on top stand, for measuring their contrast.
    if (Form *top = shower_.topForm())
        writeTextRegions(QDir(folder_).filePath(name + QStringLiteral(".texts.tsv")), shower_.viewOf(*top));
}

void ScriptPlayer::fail(const QString &message)
{
    failed_ = true;
    std::fprintf(stderr, "orbita: script: %s\n", qPrintable(message));
    if (Program::installed())
        Program::current().end();
}

}  // namespace orbita::app
