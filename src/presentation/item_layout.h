#pragma once
// Laying the current item of a testing session (with its display options)
// out on an item surface, keeping the places it gets in the session: emptying the surface,
// filling the controls with texts and pictures, applying the display
// options, framing the item area between the instruction line and the bottom
// bar, placing content and elements by the item's family, and showing the
// controls used. All places are twips.

#include "engine/testing_session.h"
#include "presentation/item_surface.h"

#include <array>

namespace orbita::presentation {


// The whole layout: ClearItemArea, FillItem, ApplyDisplayOptions,
// PlaceItemFrame, LayoutByKind, RevealItem. The content and element texts
// size themselves once, at the end.
void LayoutItem(ItemSurface &surface, engine::TestingSession &session);
// After the texts have sized themselves: a row of answer elements whose
// wrapped text reaches into the row below moves that row (and those after
// it) down, options move below a content text that ran into them, and a
// grid that then leaves the item area is set in a smaller font (down to 8
// points). Nothing of the item overlaps.
void KeepRowsApart(ItemSurface &surface, engine::TestingSession &session);

void ClearItemArea(ItemSurface &surface);
void FillItem(ItemSurface &surface, engine::TestingSession &session);
void ApplyDisplayOptions(ItemSurface &surface, engine::TestingSession &session);
// The answer prompt and the answer field in the content's font, at least
// AnswerPromptFontSize points, so that the answer reads as the question does.
void StyleAnswerField(ItemSurface &surface, engine::TestingSession &session);
void StylePicture(ItemSurface &surface, int pictureCode, int backStyle, std::uint32_t backColor, bool bordered,
                  bool clip, int i);
void PlaceItemFrame(ItemSurface &surface, engine::TestingSession &session);
void RevealItem(ItemSurface &surface, engine::TestingSession &session);

// Placement by family (kinds 1-2, 3-6, 11-13, 21-23; others place nothing).
void LayoutByKind(ItemSurface &surface, engine::TestingSession &session);
void LayoutOpenItem(ItemSurface &surface, engine::TestingSession &session);
void LayoutChoiceItem(ItemSurface &surface, engine::TestingSession &session);
void LayoutOrderItem(ItemSurface &surface, engine::TestingSession &session);
void LayoutMatchItem(ItemSurface &surface, engine::TestingSession &session);
void PlaceContent(ItemSurface &surface, engine::TestingSession &session);
void PlaceChoiceOptions(ItemSurface &surface, engine::TestingSession &session, int region, const QString &scheme);
void PlaceOrderElements(ItemSurface &surface, engine::TestingSession &session, int region, const QString &scheme);
void PlaceMatchColumn(ItemSurface &surface, engine::TestingSession &session, int column, int region,
                      const QString &scheme);

// The number of grid columns a layout scheme gives at a digit position
// (1-based: 2 for the options, the ordering elements and the left matching
// column, 3 for the right matching column). A missing, non-digit or zero
// digit gives one column.
int SchemeColumns(const QString &scheme, int position);

}  // namespace orbita::presentation
