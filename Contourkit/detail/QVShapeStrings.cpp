#include <Contourkit/detail/QVShapeStrings.h>

#include <cstring>

namespace {

struct ShapeString {
    const char* key;
    const char* text;
};

// The shapes framework's English string table: option lists (one entry per
// menu item, ";" between them) and the labels the shape sets itself.
constexpr ShapeString kShapeStrings[] = {
    {"Shape Interpolation Mode Parameter", "Linear;Bezier;B-Spline;Catmull-Rom;Super Ellipse;Rectangle"},
    {"Shape Fill Mode Parameter", "Color;Gradient"},
    {"Shape Stroke Mode Parameter", "Solid;Brush;Airbrush"},
    {"Shape Stroke Joint Parameter", "Square;Round;Bevel"},
    {"Shape Stroke Cap Parameter", "None;Butt;Round;Square;Arrow"},
    {"Shape Type Parameter", "Outline Over Fill;Fill Over Outline"},
    {"Shape Soft Edge Kernel Parameter", "Linear;Gaussian;Sine;Smooth;Inverse Sine;Inverse Sine Mirrored;Smooth Step"},
    {"Shape Mask Blend Mode Enum", "Add;Subtract;Replace;Intersect"},
    {"Shape Stroke Range", "Stroke"},
    {"Shape Convert To Bezier Button", "Convert to Bezier"},
    {"Shape Size", "Size"},
    {"Shape Size Width", "Width"},
    {"Shape Size Height", "Height"},
};

} // namespace

KWString QVShapeLocalizedString(const char* key)
{
    for (const ShapeString& entry : kShapeStrings) {
        if (std::strcmp(entry.key, key) == 0)
            return KWString(entry.text);
    }
    return KWString(key);
}
