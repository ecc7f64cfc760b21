#include "engine/answers.h"

#include "items/current_item.h"

#include <QStringList>

#include <algorithm>

namespace orbita::engine {
namespace {

// Texts that plain references turn into: each word of a reference with the
// prefix mark "#$#" dropped and every "*" standing for one letter. A
// reference that accepts the empty answer gives a blank alone.
QStringList typedCandidates(const items::CurrentItem &item)
{
    QStringList candidates;
    for (const QString &ref : item.AnswerTexts) {
        QStringList out;
        for (QString w : ref.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (w.endsWith(QLatin1String("#$#")))
                w.chop(3);
            w.replace(QLatin1Char('*'), QLatin1Char('X'));
            out.append(w);
        }
        const QString typed = out.join(QLatin1Char(' ')).trimmed();
        candidates.append(typed.isEmpty() ? QStringLiteral(" ") : typed);
    }
    return candidates;
}

QStringList wrongTypedCandidates()
{
    return {QStringLiteral("неверный ответ"), QStringLiteral("0"), QStringLiteral("xyz xyz xyz"), QStringLiteral("Щ")};
}

// The first candidate judged `wanted`; else the last one tried with its
// marker (no text and NotJudged when there was none).
PlannedAnswer typedAnswer(const items::CurrentItem &item, const QStringList &candidates, ResultMarker wanted)
{
    PlannedAnswer best;
    for (const QString &c : candidates) {
        PlannedAnswer a;
        a.given.typed = c;
        a.marker = JudgeTypedAnswer(item, a.given);
        if (a.marker == wanted) {
            a.typed = c;
            return a;
        }
        best.marker = a.marker;
    }
    return best;
}

PlannedAnswer choiceAnswer(const items::CurrentItem &item, bool right)
{
    PlannedAnswer a;
    const int n = item.ElemCount;
    for (int i = 0; i < n; ++i)
        a.marks.append(right && item.OptionRight.value(i, false));
    if (!right) {
        // One wrong option alone.
        for (int i = 0; i < n; ++i) {
            if (!item.OptionRight.value(i, false)) {
                a.marks[i] = true;
                break;
            }
        }
    }
    for (bool m : a.marks)
        a.given.checks.append(m ? 1 : 0);
    a.marker = JudgeChoiceAnswer(item, a.given);
    return a;
}

PlannedAnswer orderAnswer(const items::CurrentItem &item, bool right)
{
    PlannedAnswer a;
    const int n = item.ElemCount;
    for (int i = 0; i < n; ++i)
        a.numbers.append(item.OrderInfo.value(i, {0, 0})[items::OrderPosition]);
    if (!right && n >= 2) {
        // The first two in the right order change places.
        const auto one = a.numbers.indexOf(1), two = a.numbers.indexOf(2);
        if (one >= 0 && two >= 0)
            std::swap(a.numbers[one], a.numbers[two]);
    }
    for (int v : a.numbers)
        a.given.captions.append(QString::number(v));
    a.marker = JudgeOrderAnswer(item, a.given);
    return a;
}

PlannedAnswer matchAnswer(const items::CurrentItem &item, bool right)
{
    PlannedAnswer a;
    const int n = item.ElemCount;
    const int numbered = NumberedColumn(item);
    const int other = 1 - numbered;
    QList<int> taken;
    for (int r = 0; r < n; ++r) {
        if (item.MatchTexts[numbered].value(r).isEmpty())
            continue;
        const int id = item.AnswerIds[numbered].value(r, 0);
        for (int s = 0; s < n; ++s) {
            if (taken.contains(s) || item.MatchTexts[other].value(s).isEmpty() || item.AnswerIds[other].value(s, -1) != id)
                continue;
            taken.append(s);
            a.pairs.append({numbered * n + r, other * n + s});
            break;
        }
    }
    if (!right) {
        if (a.pairs.size() >= 2) {
            std::swap(a.pairs[0].second, a.pairs[1].second);
        } else if (a.pairs.size() == 1) {
            // The one number goes to an entry of the other column that is nobody's pair.
            for (int s = 0; s < n; ++s) {
                if (!taken.contains(s) && !item.MatchTexts[other].value(s).isEmpty()) {
                    a.pairs[0].second = other * n + s;
                    break;
                }
            }
        }
    }
    // Each numbered entry shows its own number; a pair shares it.
    for (int i = 0; i < 2 * n; ++i)
        a.given.captions.append(i / n == numbered ? QString::number(i % n + 1) : QString());
    for (const auto &[from, to] : a.pairs)
        a.given.captions[to] = a.given.captions[from];
    a.marker = JudgeMatchAnswer(item, a.given);
    return a;
}

PlannedAnswer plannedAnswer(const items::CurrentItem &item, bool right)
{
    const items::ItemKind kind = item.TypeTZ;
    if (items::isOpenAnswerKind(kind))
        return right ? typedAnswer(item, typedCandidates(item), ResultMarker::Right)
                     : typedAnswer(item, wrongTypedCandidates(), ResultMarker::Wrong);
    if (items::isChoiceKind(kind))
        return choiceAnswer(item, right);
    if (items::isOrderingKind(kind))
        return orderAnswer(item, right);
    if (items::isMatchingKind(kind))
        return matchAnswer(item, right);
    return {};
}

}  // namespace

int NumberedColumn(const items::CurrentItem &item) { return item.MatchFilled[1] < item.MatchFilled[0] ? 1 : 0; }

PlannedAnswer RightAnswer(const items::CurrentItem &item) { return plannedAnswer(item, true); }

PlannedAnswer WrongAnswer(const items::CurrentItem &item) { return plannedAnswer(item, false); }

}  // namespace orbita::engine
