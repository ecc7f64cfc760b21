#include "presentation/item_pictures.h"

#include "common/log.h"
#include "db/database.h"
#include "items/field_decoder.h"
#include "presentation/ole_picture.h"
#include "startup/station_state.h"

namespace orbita::presentation {

namespace {

struct PictureRow {
    QByteArray bytes;
    QString name;  // what the picture shows, as the bank names it ("" none)
};

// The picture column of the row with this id in the open bank's picture
// table for the code (OLE of a plain bank, IMAGE of a coded one) and the
// picture's name beside it (nameOle, nameImage coded); empty without an
// open bank or such a row. A failing read throws db::DbError; a name that
// cannot be read is none.
PictureRow readPictureRow(int pictureCode, std::int32_t id)
{
    db::Connection *bank = startup::station().AdoConNTZ.get();
    if (!bank)
        return {};
    const bool ole = pictureCode == 2 || pictureCode == 4;
    const QString statement = ole ? QStringLiteral("SELECT * FROM OLE WHERE idOle=?")
                                  : QStringLiteral("SELECT * FROM IMAGE WHERE idImage=?");
    auto rows = bank->query(statement, {id});
    PictureRow row;
    if (!rows->eof()) {
        const int picture = rows->indexOf(ole ? QStringLiteral("object") : QStringLiteral("image"));
        row.bytes = rows->value(picture >= 0 ? picture : 1).toByteArray();
        const int name = rows->indexOf(ole ? QStringLiteral("nameOle") : QStringLiteral("nameImage"));
        if (name >= 0) {
            try {
                row.name = items::DecodeField(startup::station().NtzCoded, *rows, name).toString().simplified();
            } catch (const db::DbError &e) {
                qCWarning(lcItems).noquote() << QStringLiteral("the name of picture %1 cannot be read, so it has none: "
                                                               "error %2: %3")
                                                    .arg(id)
                                                    .arg(e.number())
                                                    .arg(e.description());
            }
        }
    }
    rows->close();
    return row;
}

// Closes the picture a field shows and hides the field, forgetting its
// name; its binding stays.
void closeField(forms::Image &field)
{
    if (!field.visible())
        return;
    field.clearPicture();
    field.setAccessibleName(QString());
    field.hide();
}

}  // namespace

QString PictureQuery(int pictureCode, std::int32_t id)
{
    switch (pictureCode) {
    case 2:
    case 4: return QStringLiteral("select object from OLE where idOle =") + QString::number(id);
    case 3:
    case 5: return QStringLiteral("select image from IMAGE where idImage =") + QString::number(id);
    default: return {};
    }
}

std::optional<std::int32_t> BoundPictureId(const ItemSurface &surface, int pictureCode, int i)
{
    const forms::Image *field = surface.pictureField(pictureCode, i);
    if (!field || field->tag().isEmpty())
        return std::nullopt;
    bool ok = false;
    const int id = field->tag().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

void ClearPictures(ItemSurface &surface)
{
    for (forms::Image *field : {&surface.contentOle(), &surface.contentImage()})
        closeField(*field);
    for (int i = 0; i < SurfaceMembers; ++i)
        closeField(surface.elementOle(i));
    for (int i = 0; i < SurfaceMembers; ++i)
        closeField(surface.elementImage(i));
}

void BindPicture(ItemSurface &surface, int pictureCode, std::int32_t id, int i)
{
    forms::Image *field = surface.pictureField(pictureCode, i);
    if (!field)
        return;
    // The field remembers which row of the bank's picture table it shows and
    // takes the image inside that row's object; bytes that hold no picture
    // leave it empty.
    field->setTag(QString::number(id));
    field->clearPicture();
    field->setAccessibleName(QString());  // none while the row is read: a failing read leaves none
    const PictureRow row = readPictureRow(pictureCode, id);
    field->setAccessibleName(row.name);
    const UnwrappedPicture picture = UnwrapPicture(row.bytes);
    if (!picture.isNull())
        field->setPicture(picture.bytes, picture.size);
}

void ShowPicture(ItemSurface &surface, int pictureCode, int i)
{
    if (forms::Image *field = surface.pictureField(pictureCode, i))
        field->show();
}

void MovePicture(ItemSurface &surface, int pictureCode, int i, double left, double top, double width, double height)
{
    if (forms::Image *field = surface.pictureField(pictureCode, i))
        field->move(left, top, width, height);
}

std::array<float, 4> OlePlace(ItemSurface &surface, int pictureCode, int i)
{
    const forms::Image *field = surface.pictureField(pictureCode, i);
    if (!field)
        return {};
    return {float(field->left()), float(field->top()), float(field->width()), float(field->height())};
}

void UnbindPictures(ItemSurface &surface)
{
    surface.contentOle().setTag(QString());
    surface.contentImage().setTag(QString());
    for (int i = 0; i < SurfaceMembers; ++i) {
        surface.elementOle(i).setTag(QString());
        surface.elementImage(i).setTag(QString());
    }
}

}  // namespace orbita::presentation
