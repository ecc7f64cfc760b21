#pragma once
// A window model's typed handle to one of its control arrays: the members
// are looked up or created once (in the window's constructor) and reached
// by index afterwards, so that no code names the array by a string again.

#include "forms/controls.h"
#include "forms/types.h"

#include <array>

namespace orbita::forms {

// Members with indices 0..Size-1; a window may leave some of them out (an
// array that starts at 1). Reaching an index outside the array, or one left
// out, throws FormsError naming the member and the members there are.
template <class T, int Size>
class ControlArray {
public:
    void set(int i, T &member) { members_.at(std::size_t(i)) = &member; }

    T &operator[](int i) const
    {
        if (!has(i))
            throw FormsError(QStringLiteral("%1(%2): no such member; the control array has members %3")
                                 .arg(name())
                                 .arg(i)
                                 .arg(range()));
        return *members_[std::size_t(i)];
    }
    bool has(int i) const { return i >= 0 && i < Size && members_[std::size_t(i)]; }

    // The index of c in this array, -1 when c is none of its members.
    int indexOf(const Control &c) const
    {
        const int i = c.index();
        return has(i) && members_[std::size_t(i)] == &c ? i : -1;
    }
    bool contains(const Control &c) const { return indexOf(c) >= 0; }

    // Calls f(member) for each member, in index order.
    template <class F>
    void forEach(F &&f) const
    {
        for (T *m : members_)
            if (m)
                f(*m);
    }

private:
    QString name() const
    {
        for (const T *m : members_)
            if (m)
                return m->name();
        return QStringLiteral("?");
    }
    // "1..4": the lowest and the highest member there is.
    QString range() const
    {
        int first = -1, last = -1;
        for (int i = 0; i < Size; ++i) {
            if (!members_[std::size_t(i)])
                continue;
            if (first < 0)
                first = i;
            last = i;
        }
        return first < 0 ? QStringLiteral("none") : QStringLiteral("%1..%2").arg(first).arg(last);
    }

    std::array<T *, std::size_t(Size)> members_{};
};

}  // namespace orbita::forms
