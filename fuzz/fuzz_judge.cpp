// The four judges on any answer against any item: the input's fields (split
// at 0x1F) are the typed answer, the reference answers (split at "|"), the
// marks, the numbers and the captions given.

#include "engine/judge.h"
#include "fuzz_input.h"
#include "items/current_item.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace orbita;
    const QList<QByteArray> parts = fuzz::splitInput(data, size);
    const auto part = [&](int i) { return i < parts.size() ? fuzz::textOf(parts[i]) : QString(); };

    items::CurrentItem item;
    item.AnswerTexts = part(1).split(QLatin1Char('|'));
    item.ElemCount = static_cast<std::int16_t>(size % (items::MaxElements + 3));
    for (int i = 0; i < item.ElemCount; ++i) {
        item.OptionRight.append((size >> (i % 16)) & 1);
        item.OrderInfo.append({0, static_cast<std::int16_t>(i % 7)});
        item.AnswerIds[0].append(i % 5);
        item.AnswerIds[1].append((i * 3) % 5);
    }
    item.MatchFilled = {static_cast<std::int16_t>(item.ElemCount / 2), static_cast<std::int16_t>(item.ElemCount / 3)};
    item.AcceptPartial = size & 1;

    engine::GivenAnswer answer;
    answer.typed = part(0);
    for (const QChar c : part(2))
        answer.checks.append(c == QLatin1Char('1'));
    answer.captions = part(3).split(QLatin1Char('|'));
    engine::JudgeTypedAnswer(item, answer);
    engine::JudgeChoiceAnswer(item, answer);
    engine::JudgeOrderAnswer(item, answer);
    engine::JudgeMatchAnswer(item, answer);
    QString typed = answer.typed;
    engine::CollapseSpaces(typed);
    return 0;
}
