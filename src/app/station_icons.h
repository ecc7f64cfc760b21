#pragma once
// The icons of the library tree: image 1 a bank (a stack of discs, as
// databases are drawn), image 2 a test (a sheet with a tick).

#include <QIcon>
#include <QString>

namespace orbita::app {

// The icon of a tree node or list item by its name: "1" a bank, "2" a test,
// any other name as the renderer's default lookup finds it.
QIcon stationIcon(const QString &name);

}  // namespace orbita::app
