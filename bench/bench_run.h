#pragma once
// The run the registration benchmarks write: a 30-item run of test 12 in
// bank 1 for examinee idST, every fourth item wrong with its answer, the
// duration told apart by k.

#include "admission/registration.h"

#include <QDate>
#include <QString>

namespace orbita::bench {

inline constexpr int RunItems = 30;

inline admission::RunRecord thirtyItemRun(int k, int idST)
{
    admission::RunRecord run;
    run.idNTZ = 1;
    run.idTest = 12;
    run.idST = idST;
    run.date = QDate(2026, 3, 5);
    run.duration = QStringLiteral("00:25:%1").arg(k % 60, 2, 10, QLatin1Char('0'));
    run.passed = true;
    run.gradeValue = 4.0;
    run.gradeMark = QStringLiteral("4");
    run.rating = QStringLiteral("76,67");
    run.gradeName = QStringLiteral("хорошо");
    for (int i = 0; i < RunItems; ++i) {
        admission::RegisteredItem item;
        item.idtz = 1000 + i;
        item.verdict = i % 4 == 0 ? QStringLiteral("N") : QStringLiteral("V");
        if (item.verdict == QLatin1String("N")) {
            item.hasAnswer = true;
            item.optionOrder = QStringLiteral("3#1#4#2#");
            item.answer = QStringLiteral("1#4#");
        }
        run.items.push_back(item);
    }
    return run;
}

}  // namespace orbita::bench
