/*
 * Builds a float RGBA bitmap with a default colour space handle and stores both displacement
 * limits unchanged.
 */
#include <Talvex/RenderEngine/RGBAVectorField.h>

RGBAVectorField::RGBAVectorField(int width, int height, float maxDisplacementX, float maxDisplacementY)
    : KWBitmap(width, height, KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(), true), _maxX(maxDisplacementX),
      _maxY(maxDisplacementY)
{
}

RGBAVectorField::~RGBAVectorField() = default;
