/*
 * Keeps one field's motion vectors in a single flat float array and answers their largest
 * displacement, either as it was stored or as scanned from the data.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowVectorField.h>

#include <algorithm>
#include <cmath>

QVOpticalFlow::VectorField::VectorField(std::uint32_t width, std::uint32_t height)
    : _width(width), _height(height), _data(std::size_t(width) * height * 2, 0.0f)
{
}

void QVOpticalFlow::VectorField::setMaxDisplacement(float x, float y)
{
    _maxX = x;
    _maxY = y;
}

void QVOpticalFlow::VectorField::getMaxDisplacement(float& x, float& y) const
{
    x = _maxX;
    y = _maxY;
}

void QVOpticalFlow::VectorField::computeMaxDisplacement(float& x, float& y) const
{
    x = y = 0.0f;
    // x and y are tested separately: of the pair (NaN, -3) only the 3 counts.
    for (std::size_t i = 0; i + 1 < _data.size(); i += 2) {
        if (std::isfinite(_data[i]))
            x = std::max(x, std::fabs(_data[i]));
        if (std::isfinite(_data[i + 1]))
            y = std::max(y, std::fabs(_data[i + 1]));
    }
}
