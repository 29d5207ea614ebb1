#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWBitmap.h>

/// One frame's motion vectors ready for the image graph: a float RGBA
/// bitmap (red and green one vector, blue and alpha a second field's for
/// footage with fields) and the largest horizontal and vertical
/// displacement among them. Marked premultiplied so that nothing scales
/// the vectors by their (zero) alpha. Kept in the render image cache.
class QV_EXPORT RGBAVectorField : public KWBitmap {
public:
    RGBAVectorField(int width, int height, float maxDisplacementX, float maxDisplacementY);
    ~RGBAVectorField() override;

    float getMaxDisplacementX() const { return _maxX; }
    float getMaxDisplacementY() const { return _maxY; }
    /// Row y (the picture's top first) as red, green, blue, alpha floats.
    float* getFloatRow(int y) { return reinterpret_cast<float*>(getRowAddress(y)); }

private:
    float _maxX;
    float _maxY;
};
