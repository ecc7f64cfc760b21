#pragma once
// The optional calculator of the testing window: an external program named in
// the setting file "Calc.inf". Each start first ends the calculator started
// before (if it is still running), so that at most one runs at a time; the
// started calculator outlives the testing window and is ended with the
// station. Whoever needs to know when it ends (the input hold of a run,
// forms/input_hold.h) asks to be told. Like the other desktop services
// (forms/services.h) it has one process-wide instance: ProcessCalculator for
// the program, HeadlessCalculator for tests.

#include "forms/services.h"

#include <QMetaObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QProcess;

namespace orbita::forms {

class CalculatorService : public Service<CalculatorService> {
public:
    static constexpr char ServiceName[] = "calculator";
    virtual ~CalculatorService();
    // Ends the calculator started before (when it still runs), then starts
    // the program at programPath with no arguments and keeps it for the next
    // call. The path is the program itself: it never passes through a shell.
    // False when the program cannot be started (missing, a folder, not
    // executable, refused by the system); nothing of ours runs then.
    virtual bool start(const QString &programPath) = 0;
    // Ends the calculator started before, if it still runs.
    virtual void end() = 0;

    // Tells `ended` once when the calculator started last ends: by itself,
    // by end() or by the next start. Each call replaces the one before; an
    // empty function tells no one.
    void whenEnded(std::function<void()> ended) { endedHandler_ = std::move(ended); }

protected:
    // Runs the function given to whenEnded, once.
    void tellEnded();

private:
    std::function<void()> endedHandler_;
};

// Starts the calculator as a child process with its standard input, output
// and error on the null device and the program's folder as its working
// directory. Ending asks politely first (SIGTERM) and kills the process when
// it has not gone within the terminate wait. The destructor ends the
// calculator, and so does the application's aboutToQuit.
class ProcessCalculator final : public CalculatorService {
public:
    static constexpr int DefaultTerminateWaitMs = 1500;

    ProcessCalculator();
    ~ProcessCalculator() override;
    ProcessCalculator(const ProcessCalculator &) = delete;
    ProcessCalculator &operator=(const ProcessCalculator &) = delete;

    bool start(const QString &programPath) override;
    void end() override;

    // Whether the calculator started last still runs.
    bool running() const;
    // The process id of the calculator started last (0 when none runs).
    qint64 processId() const;
    // How long ending waits for the calculator to quit before killing it.
    void setTerminateWait(int ms) { terminateWaitMs_ = ms; }
    int terminateWait() const { return terminateWaitMs_; }

private:
    std::unique_ptr<QProcess> process_;
    QMetaObject::Connection quitConnection_;
    int terminateWaitMs_ = DefaultTerminateWaitMs;
};

// Records every start and answers as the test says (from a queue; an empty
// queue is a successful start). A successful start leaves a calculator
// "running" until the next start or end() ends it.
class HeadlessCalculator final : public CalculatorService {
public:
    struct Start {
        QString programPath;
        bool endedPrevious;  // a calculator of ours was running and was ended first
        bool started;        // what start() answered
        bool operator==(const Start &) const = default;
    };

    // The answer of the next start (queued, one per start).
    void answer(bool started) { answers_.push_back(started); }
    bool start(const QString &programPath) override;
    void end() override;
    // The calculator closes by itself (the examinee quit it).
    void quit();

    const std::vector<Start> &starts() const { return starts_; }
    bool running() const { return running_; }
    // How many times a running calculator was ended (by a start or end()).
    int endedCount() const { return ended_; }

private:
    std::deque<bool> answers_;
    std::vector<Start> starts_;
    bool running_ = false;
    int ended_ = 0;
};

}  // namespace orbita::forms
