/*
 * Maps a RunList column number to the matching item field, wrapped in a QVariant.
 */
#include "engine/run_state.h"

namespace orbita::engine {

QVariant RunItem::column(int c) const
{
    switch (c) {
    case 0: return Id;
    case 1: return Decisive;
    case 2: return Mera1;
    case 3: return Measure;
    case 4: return markerText(Result);
    case 5: return Shown;
    case 6: return Done;
    case 7: return Level;
    // Outside 0..7 the result is an invalid QVariant.
    default: return {};
    }
}

}  // namespace orbita::engine
