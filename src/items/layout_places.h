#pragma once
// Where the last layout put an item on its surface (presentation/item_layout.h
// writes them, the review and the answer checks read them), in twips, kept
// until the next layout.

#include <array>

namespace orbita::items {

struct LayoutPlaces {
    // Inner size of the item area after it has been framed.
    float AreaWidth = 0;
    float AreaHeight = 0;
    // Left, Top, Width, Height of the content.
    std::array<float, 4> ContentPlace{};
    // Two regions of Left, Top, Width, Height for the elements (region 1:
    // the right column of a matching item).
    std::array<std::array<float, 4>, 2> ElemPlace{};
};

}  // namespace orbita::items
