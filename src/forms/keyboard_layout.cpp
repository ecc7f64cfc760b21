#include "forms/keyboard_layout.h"

#include "forms/form.h"

namespace orbita::forms {

namespace {

// The keys from the top row down, left to right: the Latin layout's
// character and the Cyrillic layout's letter on the same key.
const char16_t Latin[] = u"`qwertyuiop[]asdfghjkl;'zxcvbnm,.";
const char16_t Cyrillic[] = u"ёйцукенгшщзхъфывапролджэячсмитьбю";
static_assert(sizeof(Latin) == sizeof(Cyrillic));

}  // namespace

QChar letterOnSameKey(QChar letter)
{
    const char16_t c = letter.toLower().unicode();
    const QString latin = QString::fromUtf16(Latin);
    const QString cyrillic = QString::fromUtf16(Cyrillic);
    if (const qsizetype i = latin.indexOf(QChar(c)); i >= 0)
        return cyrillic.at(i);
    if (const qsizetype i = cyrillic.indexOf(QChar(c)); i >= 0)
        return latin.at(i);
    return {};
}

bool sameAccessKey(QChar a, QChar b)
{
    if (a.isNull() || b.isNull())
        return false;
    if (a.toLower() == b.toLower())
        return true;
    const QChar other = letterOnSameKey(a);
    return !other.isNull() && other == b.toLower();
}

QString withAccessKey(const QString &caption)
{
    if (caption.contains(QLatin1Char('&')) || caption == QLatin1String("-"))
        return caption;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i].isLetterOrNumber())
            return caption.left(i) + QLatin1Char('&') + caption.mid(i);
    return caption;
}

QChar accessKeyOf(const QString &caption)
{
    const QString marked = withAccessKey(caption);
    for (qsizetype i = 0; i + 1 < marked.size(); ++i) {
        if (marked[i] != QLatin1Char('&'))
            continue;
        if (marked[i + 1] != QLatin1Char('&'))
            return marked[i + 1];
        ++i;  // "&&" shows one "&"
    }
    return {};
}

Menu *menuByAccessKey(const Form &form, const Menu *parent, QChar ch)
{
    for (Control *c : form.controls()) {
        if (c->kind() != Kind::Menu)
            continue;
        auto *m = static_cast<Menu *>(c);
        if (m->parentMenu() == parent && m->visible() && m->enabled() && sameAccessKey(ch, accessKeyOf(m->caption())))
            return m;
    }
    return nullptr;
}

}  // namespace orbita::forms
