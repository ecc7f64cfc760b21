#pragma once
// Where the texts of a window stand on a screenshot, for measuring their
// contrast from its pixels (scripts/contrast.py): beside each NAME.png that
// the script player saves, NAME.texts.tsv lists every shown text of the
// window on top, one line each:
//
//   kind  x  y  width  height  points  bold  enabled  ink  name  text
//
// x, y, width and height are the pixels of the screenshot (the device
// pixels of the screen) that the text's own lines cover; kind is the
// widget's kind (label, button, check, edit, combo, menu, drawn); ink is the
// colour the text is drawn in where it is known (drawn texts), else "-".

#include <QString>

class QWidget;

namespace orbita::app {

// Writes the table of window's texts to path; false when it cannot be written.
bool writeTextRegions(const QString &path, QWidget *window);

}  // namespace orbita::app
