#pragma once
// Fixtures of the tests that play the demo with orbita-sim: the demo's day,
// the login and the identification of its examinee as script lines, and
// orbita-sim run as a program with its JSON report read back.

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orbita::test {

inline const QString simProgram = QStringLiteral(ORBITA_BIN_DIR "/orbita-sim");
inline const QDate demoDay(2026, 3, 5);
inline const QString demoNow = QStringLiteral("2026-03-05 10:00:00");

inline const QString login = QStringLiteral("type txtPassword \"demo\"\nclick cmdOK\n");
// Волков Дмитрий Андреевич, examinee 7, no access code: the examinee of
// the hard-control runs.
inline const QString identify = QStringLiteral(
    "choose Combo(1) \"Физико-математический факультет\"\n"
    "choose Combo(2) \"2 курс\"\n"
    "choose Combo(3) \"ФМ-21\"\n"
    "choose Combo(4) \"Волков Дмитрий Андреевич\"\n"
    "click Cmd(0)\n");

struct Sim {
    int exitCode = -1;
    QJsonObject json;
    QString errors;
};

// Runs the orbita-sim program with `args`, `input` on its stdin, in `env`
// on the offscreen platform; its exit code, JSON report and stderr.
inline Sim runOrbitaSim(const QStringList &args, const QByteArray &input = {},
                        QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(simProgram, args);
    p.write(input);
    p.closeWriteChannel();
    Sim r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.errors = QStringLiteral("orbita-sim did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parseError);
    if (doc.isObject())
        r.json = doc.object();
    else if (!r.errors.isEmpty() || parseError.error != QJsonParseError::NoError)
        r.errors += QStringLiteral("\n(no JSON: %1)").arg(parseError.errorString());
    return r;
}

// The names of the windows the report recorded, in order.
inline QStringList windowNames(const QJsonObject &json)
{
    QStringList out;
    for (const QJsonValue &w : json.value(QStringLiteral("windows")).toArray())
        out << w.toObject().value(QStringLiteral("name")).toString();
    return out;
}

}  // namespace orbita::test
