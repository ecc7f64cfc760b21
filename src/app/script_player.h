#pragma once
// Plays a script of user actions against the real Qt windows of the station
// (orbita's --script option, used to take screenshots under Xvfb). The
// script is the forms script (forms/script.h), one action a line, played on
// the window on top once it is shown and active (clicks, ticks, typing and
// key presses as input to its widgets, forms/qt/widget_actions.h), with two
// more lines:
//
//   snap NAME     saves a PNG of the screen as NAME.png in the snapshot folder,
//                 and where the texts of the window on top stand on it as
//                 NAME.texts.tsv (app/text_regions.h)
//   pause 800     waits 800 milliseconds of real time
//
// A step that cannot be played ends the program with a message on stderr.

#include "forms/driver.h"
#include "forms/qt/qt_modal.h"

#include <QObject>
#include <QString>

#include <vector>

namespace orbita::app {

class ScriptPlayer : public QObject {
public:
    // Throws forms::ScriptError naming the line when the script cannot be read.
    ScriptPlayer(const QString &scriptText, const QString &snapshotFolder, forms::qt::QtModalShower &shower,
                 int stepDelayMs = 400);
    // Starts playing once the event loop runs.
    void start();
    bool failed() const { return failed_; }

private:
    struct Step {
        enum Type { Act, Snap, Pause } type = Act;
        forms::Action action;
        QString name;  // Snap: file name; Pause: text of the line
        int ms = 0;
        int line = 0;
    };
    void schedule(int ms);
    void tick();
    void snap(const QString &name);
    void fail(const QString &message);

    std::vector<Step> steps_;
    size_t pos_ = 0;
    QString folder_;
    forms::qt::QtModalShower &shower_;
    forms::ScriptDriver driver_;
    int delay_;
    bool failed_ = false;
};

}  // namespace orbita::app
