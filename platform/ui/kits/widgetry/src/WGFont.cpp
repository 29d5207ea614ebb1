/*
 * Builds system fonts of a given size; the bold (weight 700) and italic ones start from the plain
 * one.
 */
#include <widgetry/WGFont.h>

ui::Font WGFont::systemFontOfSize(double size)
{
    ui::Font f;
    f.family = systemFontFamily();
    f.size = size;
    return f;
}

ui::Font WGFont::boldSystemFontOfSize(double size)
{
    ui::Font f = systemFontOfSize(size);
    f.weight = 700;
    return f;
}

ui::Font WGFont::italicSystemFontOfSize(double size)
{
    ui::Font f = systemFontOfSize(size);
    f.italic = true;
    return f;
}
