#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QVOpticalFlow {

/// One field's motion vectors: (x, y) pairs row by row, the first row the
/// picture's top, in pixels of the full picture with y pointing up (the
/// image graph's axes); each says where the content at its place moves by
/// the next field. Zero-filled on construction.
class QV_EXPORT VectorField {
public:
    VectorField(std::uint32_t width, std::uint32_t height);
    std::uint32_t getWidth() const { return _width; }
    std::uint32_t getHeight() const { return _height; }
    float* getData() { return _data.data(); }
    const float* getData() const { return _data.data(); }
    /// Floats in the whole field and in a row (two per vector).
    std::size_t getFloatCount() const { return _data.size(); }
    std::size_t getRowFloats() const { return std::size_t(_width) * 2; }
    float* getRow(std::uint32_t y) { return _data.data() + getRowFloats() * y; }
    const float* getRow(std::uint32_t y) const { return _data.data() + getRowFloats() * y; }

    /// The stored maximum displacement: the largest |x| and |y| of the
    /// vectors as the cache file recorded them (0 on construction).
    void setMaxDisplacement(float x, float y);
    void getMaxDisplacement(float& x, float& y) const;
    /// Scans the vectors for the largest finite |x| and |y|.
    void computeMaxDisplacement(float& x, float& y) const;

private:
    std::uint32_t _width;
    std::uint32_t _height;
    float _maxX = 0.0f;
    float _maxY = 0.0f;
    std::vector<float> _data;
};

} // namespace QVOpticalFlow
