#pragma once
// The labels of the testing window's result panel, LblItogi(0..21), by what
// each shows, and their captions as the protocol file reads them.

#include <QString>

#include <array>

namespace orbita::engine {

// The result panel's labels LblItogi(0..21), by what each shows. A
// "...Caption" label holds the fixed text before the value beside it.
enum class Itogi {
    ControlMode = 0,         // "Самоконтроль" in self-control, else " "
    Date = 1,                // today's date
    RatingCaption = 2,       // "Рейтинг:"
    ItemsCaption = 3,        // "Всего заданий в тесте:"
    DurationCaption = 4,     // "Продолжительность тестирования:"
    Duration = 5,            // hh:mm:ss from start to end
    StartEndCaption = 6,     // "начало:      окончание:"
    StartEnd = 7,            // the start and end times, one per line
    PresentedCaption = 8,    // "Всего предъявлено заданий:"
    Presented = 9,
    RightCaption = 10,       // "Количество верных ответов:"
    Right = 11,
    GradeCaption = 12,       // "Результат:"
    Grade = 13,              // the grade, or the interruption
    TestName = 14,           // the test's and the bank's name
    UnansweredCaption = 15,  // "без ответов:"
    Items = 16,              // items in the test
    Unanswered = 17,
    WrongCaption = 18,       // "неверных ответов:"
    Wrong = 19,
    Rating = 20,
    PassWord = 21,           // the pass or fail word beside "Результат:"
};
constexpr int ItogiCount = 22;

// The captions of LblItogi(0..21), by label index.
using ResultPanelCaptions = std::array<QString, ItogiCount>;

inline const QString &captionOf(const ResultPanelCaptions &panel, Itogi label)
{
    return panel[size_t(label)];
}

}  // namespace orbita::engine
