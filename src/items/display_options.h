#pragma once
// The display options of the current item: fonts, colours, borders and
// picture sizing of its instruction line, its content and its answer
// elements, and one background colour, from the bank table ORBoptions. The
// item loaders read them as their last step; the layouts apply them.

#include <QString>

#include <array>
#include <cstdint>

namespace orbita::items {

// The three style groups.
enum StyleGroupIndex { InstructionStyle = 0, ContentStyle = 1, ElementStyle = 2 };

struct StyleGroup {
    QString FontName;
    std::int16_t FontSize = 0;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool FontStrikethru = false;
    float ForeColor = 0;            // a colour number, red in the low byte
    std::int16_t BackStyle = 0;     // 0 transparent, 1 opaque
    float BackColor = 0;
    bool ClipPicture = false;       // a picture at its own size, clipped, rather than zoomed
    bool Bordered = false;          // a single-line border
    std::int16_t Alignment = 0;     // 0 left, 1 right, 2 centre
    bool operator==(const StyleGroup &) const = default;
};

struct DisplayOptions {
    std::array<StyleGroup, 3> Style{};
    // Background of the window, the item area, the circles and the check boxes.
    float FormBackColor = 0;
    bool operator==(const DisplayOptions &) const = default;
};

// A colour number as the controls take it (&H00BBGGRR); numbers outside
// 0..&HFFFFFFFF are cut into that range.
std::uint32_t colorNumber(float value);

// Reads the ORBoptions row of the item from the open bank (station state
// AdoConNTZ, NtzCoded) into `options`; without one, the default row of item
// 9999; without that either, the options stay as they were. Every
// column goes through the field decoder. A value that cannot be converted
// (Null, a text that is no number) throws db::DbError and leaves the options
// as they were; the item loaders then fail.
void LoadDisplayOptions(std::int32_t idTZ, DisplayOptions &options);

// The id of the row that serves items without their own.
constexpr std::int32_t DefaultOptionsId = 9999;

}  // namespace orbita::items
