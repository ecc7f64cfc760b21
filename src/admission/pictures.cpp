/*
 * Draws a small clipboard and returns it as the bytes of a BMP file. Each figure is a test of a
 * point together with a colour; controlModePicture tries a grid of points in every pixel, lets the
 * last figure that contains a point colour it, and averages the results, which smooths the edges.
 * Coordinates are in pixels with y growing downwards, and rows are turned over only on writing.
 * Nothing is cached, so each call builds figures and bytes anew.
 */
#include "admission/pictures.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace orbita::admission {

namespace {

constexpr int Size = 64;

struct Rgb {
    double r, g, b;
};

// One filled figure: a test of a point (pixel units) and its colour.
struct Figure {
    std::function<bool(double, double)> contains;
    Rgb color;
};

Figure roundedRect(double x1, double y1, double x2, double y2, double radius, Rgb color)
{
    // The point is measured against the nearest point of the rectangle shrunk by the radius, so
    // only the corners are rounded: on the paper (x from 17 to 45, radius 1.5) x = 17.2 clamps to
    // 18.5. std::clamp needs ordered bounds, so each side must be at least twice the radius.
    return {[=](double x, double y) {
                if (x < x1 || x > x2 || y < y1 || y > y2)
                    return false;
                const double cx = std::clamp(x, x1 + radius, x2 - radius);
                const double cy = std::clamp(y, y1 + radius, y2 - radius);
                return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
            },
            color};
}

// A stroke along a polyline with round ends and joins.
Figure stroke(std::vector<std::pair<double, double>> points, double width, Rgb color)
{
    return {[=](double x, double y) {
                const double r2 = width * width / 4;
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    const auto [ax, ay] = points[i];
                    const auto [bx, by] = points[i + 1];
                    const double dx = bx - ax, dy = by - ay;
                    const double len2 = dx * dx + dy * dy;
                    // Place of the nearest point along the segment, from 0 at its start to 1 at
                    // its end; the clamp makes the ends round. A segment of no length takes 0,
                    // which avoids a division by zero and draws a dot.
                    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
                    const double px = ax + t * dx - x, py = ay + t * dy - y;
                    if (px * px + py * py <= r2)
                        return true;
                }
                return false;
            },
            color};
}

std::vector<Figure> clipboard()
{
    const Rgb board{166, 112, 58}, paper{255, 255, 255}, clip{120, 120, 130}, line{40, 80, 200}, tick{20, 150, 50},
        shadow{150, 180, 215};
    // Back to front: a later figure covers an earlier one, so the shadow comes first and the tick
    // last.
    return {
        roundedRect(16, 9, 52, 62, 4, shadow),
        roundedRect(13, 7, 49, 59, 4, board),
        roundedRect(17, 13, 45, 55, 1.5, paper),
        roundedRect(24, 3, 38, 12, 2.5, clip),
        stroke({{22, 21}, {40, 21}}, 2.2, line),
        stroke({{22, 27}, {40, 27}}, 2.2, line),
        stroke({{22, 33}, {34, 33}}, 2.2, line),
        stroke({{23, 44}, {29, 50}, {43, 35}}, 4.5, tick),
    };
}

void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

}  // namespace

QSize controlModePictureSize()
{
    return {Size, Size};
}

QByteArray controlModePicture()
{
    const Rgb background{192, 224, 255};
    const std::vector<Figure> figures = clipboard();
    constexpr int Samples = 4;
    // BMP rows are padded to a multiple of 4 bytes: 64 pixels take 192, which needs no padding,
    // while 65 would take 195 and be padded to 196.
    const int rowBytes = (Size * 3 + 3) / 4 * 4;
    const int header = 14 + 40;
    QByteArray bmp(header + rowBytes * Size, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(bmp, 2, quint32(bmp.size()));
    put32(bmp, 10, quint32(header));
    put32(bmp, 14, 40);
    put32(bmp, 18, Size);
    put32(bmp, 22, Size);  // bottom-up rows
    put16(bmp, 26, 1);
    put16(bmp, 28, 24);
    put32(bmp, 34, quint32(rowBytes * Size));
    put32(bmp, 38, 3780);  // 96 dots per inch
    put32(bmp, 42, 3780);
    for (int y = 0; y < Size; ++y) {
        char *row = bmp.data() + header + (Size - 1 - y) * rowBytes;
        for (int x = 0; x < Size; ++x) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    // Samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel in each direction.
                    const double px = x + (sx + 0.5) / Samples, py = y + (sy + 0.5) / Samples;
                    Rgb c = background;
                    for (const Figure &f : figures)
                        if (f.contains(px, py))
                            c = f.color;
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            }
            constexpr double n = Samples * Samples;
            // BMP stores blue first and red last.
            row[x * 3 + 0] = char(int(std::lround(sum.b / n)));
            row[x * 3 + 1] = char(int(std::lround(sum.g / n)));
            row[x * 3 + 2] = char(int(std::lround(sum.r / n)));
        }
    }
    return bmp;
}

}  // namespace orbita::admission
