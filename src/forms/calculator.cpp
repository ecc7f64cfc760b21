#include "forms/calculator.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QProcess>

#include <utility>

namespace orbita::forms {

CalculatorService::~CalculatorService() = default;

void CalculatorService::tellEnded()
{
    if (std::function<void()> ended = std::exchange(endedHandler_, {}))
        ended();
}

// --- the child process -------------------------------------------------------------

ProcessCalculator::ProcessCalculator()
{
    // The calculator must not outlive the station; the connection is undone
    // in the destructor.
    if (QCoreApplication *app = QCoreApplication::instance())
        quitConnection_ = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { end(); });
}

ProcessCalculator::~ProcessCalculator()
{
    QObject::disconnect(quitConnection_);
    end();
}

bool ProcessCalculator::running() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 ProcessCalculator::processId() const
{
    return running() ? process_->processId() : 0;
}

void ProcessCalculator::end()
{
    if (!process_)
        return;
    std::unique_ptr<QProcess> process = std::move(process_);
    if (process->state() == QProcess::NotRunning)
        return;
    // The state may lag behind a calculator that has quit by itself (no
    // events ran since): terminating a finished process does no harm, and the
    // wait then returns at once.
    process->terminate();
    if (process->waitForFinished(terminateWaitMs_))
        return;
    process->kill();
    process->waitForFinished(terminateWaitMs_);
}

bool ProcessCalculator::start(const QString &programPath)
{
    end();
    if (programPath.trimmed().isEmpty())
        return false;
    // An absolute path, so that a bare name is not looked up on PATH.
    const QFileInfo info(programPath);
    if (!info.isFile() || !info.isExecutable())
        return false;

    auto process = std::make_unique<QProcess>();
    process->setProgram(info.absoluteFilePath());
    process->setArguments({});
    process->setWorkingDirectory(info.absolutePath());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::NotOpen);
    if (!process->waitForStarted()) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(terminateWaitMs_);
        }
        return false;
    }
    QObject::connect(process.get(), &QProcess::finished, process.get(), [this] { tellEnded(); });
    process_ = std::move(process);
    return true;
}

// --- headless ----------------------------------------------------------------------

bool HeadlessCalculator::start(const QString &programPath)
{
    const bool endedPrevious = running_;
    end();
    bool started = true;
    if (!answers_.empty()) {
        started = answers_.front();
        answers_.pop_front();
    }
    starts_.push_back({programPath, endedPrevious, started});
    running_ = started;
    return started;
}

void HeadlessCalculator::end()
{
    if (!running_)
        return;
    ++ended_;
    running_ = false;
    tellEnded();
}

void HeadlessCalculator::quit()
{
    if (!running_)
        return;
    running_ = false;
    tellEnded();
}

}  // namespace orbita::forms
