#pragma once
// The value a failure becomes where it turns into a choice (pass an item
// over, keep a run, tell the examinee). Inside a layer failures are that
// layer's exceptions (db::DbError, forms::FormsError, ...); the function that
// catches one to let its caller choose returns a Result instead, and whoever
// acts on a failed Result logs its detail under the category of what it
// chose (common/log.h). A Result must be looked at: it is [[nodiscard]].

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace orbita::common {

// Why something failed, as the layer that failed tells it: its error number
// (the database layer's numbers, db::err, or a conversion's; 0 where the
// failure has none) and a text for staff.
struct Failure {
    int number = 0;
    QString detail;

    // "error 13: <detail>", or the detail alone when the number is 0.
    QString text() const
    {
        return number == 0 ? detail : QStringLiteral("error %1: %2").arg(number).arg(detail);
    }
};

// Either a value or why there is none. E is Failure unless a layer's
// failures carry more (which item, which bank).
template <class T, class E = Failure>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T &value() const { return std::get<0>(state_); }
    T &value() { return std::get<0>(state_); }
    // Only when not ok().
    const E &failure() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

// Success without a value, or why not.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only when not ok().
    const E &failure() const { return *failure_; }

private:
    std::optional<E> failure_;
};

}  // namespace orbita::common
