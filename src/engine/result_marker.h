#pragma once
// The result marker of an item of the run, as RunList column 4 holds it and
// registration stores it. The enum's values are the stored letters.

#include <QString>

#include <optional>

namespace orbita::engine {

enum class ResultMarker : char {
    NotJudged = '\0',  // stored as ""
    Skipped = 'S',     // incomplete, or passed over with "Пропустить"
    Right = 'V',
    Wrong = 'N',
};

// The stored text: "" when not judged, else the one letter.
inline QString markerText(ResultMarker m)
{
    return m == ResultMarker::NotJudged ? QString() : QString(QLatin1Char(static_cast<char>(m)));
}

// A stored text as a marker; nothing for a text that is no marker.
inline std::optional<ResultMarker> markerFromText(const QString &text)
{
    for (ResultMarker m : {ResultMarker::NotJudged, ResultMarker::Skipped, ResultMarker::Right, ResultMarker::Wrong})
        if (text == markerText(m))
            return m;
    return std::nullopt;
}

}  // namespace orbita::engine
