#pragma once
// Laying the current item (items::currentItem(), with its display options
// items::displayOptions()) out on an item surface: emptying the surface,
// filling the controls with texts and pictures, applying the display
// options, framing the item area between the instruction line and the bottom
// bar, placing content and elements by the item's family, and showing the
// controls used. All places are twips.

#include "presentation/item_surface.h"

#include <array>

namespace orbita::presentation {

// The places of the last layout, kept until the next one.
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
LayoutPlaces &layoutPlaces();

// The whole layout: ClearItemArea, FillItem, ApplyDisplayOptions,
// PlaceItemFrame, LayoutByKind, RevealItem. The content and element texts
// size themselves once, at the end.
void LayoutItem(ItemSurface &surface);
// After the texts have sized themselves: a row of answer elements whose
// wrapped text reaches into the row below moves that row (and those after
// it) down, options move below a content text that ran into them, and a
// grid that then leaves the item area is set in a smaller font (down to 8
// points). Nothing of the item overlaps.
void KeepRowsApart(ItemSurface &surface);

void ClearItemArea(ItemSurface &surface);
void FillItem(ItemSurface &surface);
void ApplyDisplayOptions(ItemSurface &surface);
// The answer prompt and the answer field in the content's font, at least
// AnswerPromptFontSize points, so that the answer reads as the question does.
void StyleAnswerField(ItemSurface &surface);
void StylePicture(ItemSurface &surface, int pictureCode, int backStyle, std::uint32_t backColor, bool bordered,
                  bool clip, int i);
void PlaceItemFrame(ItemSurface &surface);
void RevealItem(ItemSurface &surface);

// Placement by family (kinds 1-2, 3-6, 11-13, 21-23; others place nothing).
void LayoutByKind(ItemSurface &surface);
void LayoutOpenItem(ItemSurface &surface);
void LayoutChoiceItem(ItemSurface &surface);
void LayoutOrderItem(ItemSurface &surface);
void LayoutMatchItem(ItemSurface &surface);
void PlaceContent(ItemSurface &surface);
void PlaceChoiceOptions(ItemSurface &surface, int region, const QString &scheme);
void PlaceOrderElements(ItemSurface &surface, int region, const QString &scheme);
void PlaceMatchColumn(ItemSurface &surface, int column, int region, const QString &scheme);

// The number of grid columns a layout scheme gives at a digit position
// (1-based: 2 for the options, the ordering elements and the left matching
// column, 3 for the right matching column). A missing, non-digit or zero
// digit gives one column.
int SchemeColumns(const QString &scheme, int position);

}  // namespace orbita::presentation
