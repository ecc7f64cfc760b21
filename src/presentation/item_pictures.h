#pragma once
// The picture fields of an item surface: binding a field to a picture row of
// the bank (table OLE of a plain bank, IMAGE of a coded bank), showing,
// moving and clearing it. A picture that cannot be read leaves its field
// empty; nothing here shows a message or throws.

#include "presentation/item_surface.h"

#include <array>
#include <optional>

namespace orbita::presentation {

// Closes and hides every visible picture field of the surface.
void ClearPictures(ItemSurface &surface);
// Binds the picture field (picture code, element index) to the picture with
// this id: the field keeps the id and takes the image read from the open
// bank (station AdoConNTZ); it stays empty when there is no bank, no such
// row or no picture in the row. A failing read throws db::DbError (the
// layout steps skip it). The field stays hidden until shown.
void BindPicture(ItemSurface &surface, int pictureCode, std::int32_t id, int i);
// Makes the bound picture field visible.
void ShowPicture(ItemSurface &surface, int pictureCode, int i);
// Moves and sizes a picture field (twips).
void MovePicture(ItemSurface &surface, int pictureCode, int i, double left, double top, double width, double height);
// Left, Top, Width, Height of a picture field.
std::array<float, 4> OlePlace(ItemSurface &surface, int pictureCode, int i);
// The one-row query that reads the picture with this id for a picture code
// ("select image from IMAGE where idImage =15"); "" for another code.
QString PictureQuery(int pictureCode, std::int32_t id);
// The id a picture field is bound to; none when it is unbound (or the code
// and index name no field).
std::optional<std::int32_t> BoundPictureId(const ItemSurface &surface, int pictureCode, int i);
// Releases every picture binding of the surface (the window unloads, a run
// is interrupted).
void UnbindPictures(ItemSurface &surface);

}  // namespace orbita::presentation
