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
// out, throws FormsError naming the member.
template <class T, int Size>
class ControlArray {
public:
    void set(int i, T &member) { members_.at(std::size_t(i)) = &member; }

    T &operator[](int i) const
    {
        if (!has(i))
            throw FormsError(QStringLiteral("%1(%2): no such member of the control array").arg(name()).arg(i));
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

private:
    QString name() const
    {
        for (const T *m : members_)
            if (m)
                return m->name();
        return QStringLiteral("?");
    }

    std::array<T *, std::size_t(Size)> members_{};
};

}  // namespace orbita::forms
