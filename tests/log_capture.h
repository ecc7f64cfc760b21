#pragma once
// The station's log lines while a LogCapture lives, as "category: message",
// for tests that check what staff are told. One at a time.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orbita::test {

class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (LogCapture *c = current())
            c->lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    }

    QtMessageHandler previous_;
};

}  // namespace orbita::test
