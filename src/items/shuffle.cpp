#include "items/shuffle.h"

#include "common/random.h"
#include "items/current_item.h"

#include <algorithm>
#include <vector>

namespace orbita::items {
namespace {

// One draw for m elements: Int(m * r), an index from 0 to m - 1.
int draw(int m)
{
    const double r = common::Random::current().next();
    const int i = int(double(m) * r);
    return std::clamp(i, 0, m - 1);
}

// The order in which m elements are placed: order[p] is the element that
// goes to position p. Positions are filled from m - 1 down to 0, each with
// the first drawn element not yet placed. A generator that keeps missing the
// free elements (a broken one: a uniform generator misses a thousand times
// in a row with no practical chance) gets the first free element instead,
// so that a shuffle always ends.
std::vector<int> drawOrder(int m)
{
    std::vector<int> order(size_t(std::max(m, 0)), 0);
    std::vector<bool> placed(order.size(), false);
    const int patience = 1000 * std::max(m, 1);
    for (int p = m - 1; p >= 0; --p) {
        int b = -1;
        for (int tries = 0; tries < patience; ++tries) {
            const int i = draw(m);
            if (!placed[size_t(i)]) {
                b = i;
                break;
            }
        }
        if (b < 0)
            b = int(std::find(placed.begin(), placed.end(), false) - placed.begin());
        placed[size_t(b)] = true;
        order[size_t(p)] = b;
    }
    return order;
}

// Puts the first order.size() entries of list into that order.
template <class List>
void permute(List &list, const std::vector<int> &order)
{
    const List source = list;
    for (size_t p = 0; p < order.size(); ++p)
        list[qsizetype(p)] = source[qsizetype(order[p])];
}

template <class List>
int available(const List &list, int m)
{
    return std::min<int>(m, int(list.size()));
}

}  // namespace

void ShuffleAnswers(CurrentItem &item, std::int16_t count)
{
    const ItemKind kind = item.TypeTZ;
    if (isChoiceKind(kind)) {
        int m = int(item.AnswerTexts.size());
        m = available(item.AnswerIds[0], m);
        m = available(item.OptionRight, m);
        const std::vector<int> order = drawOrder(m);
        permute(item.AnswerIds[0], order);
        permute(item.AnswerTexts, order);
        permute(item.OptionRight, order);
    } else if (isOrderingKind(kind)) {
        int m = count;
        m = available(item.AnswerIds[0], m);
        m = available(item.AnswerTexts, m);
        m = available(item.OrderInfo, m);
        const std::vector<int> order = drawOrder(m);
        permute(item.AnswerIds[0], order);
        permute(item.AnswerTexts, order);
        permute(item.OrderInfo, order);
    } else if (isMatchingKind(kind)) {
        for (size_t c = 0; c < 2; ++c) {
            int m = count;
            m = available(item.AnswerIds[c], m);
            m = available(item.MatchTexts[c], m);
            const std::vector<int> order = drawOrder(m);
            permute(item.AnswerIds[c], order);
            permute(item.MatchTexts[c], order);
        }
    }
}

}  // namespace orbita::items
