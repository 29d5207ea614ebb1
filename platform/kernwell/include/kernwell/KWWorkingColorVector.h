#pragma once

/// Four single-precision components red, green, blue, alpha of a colour in a
/// render's working colour space, straight (not premultiplied) unless the
/// holder says otherwise. Laid out as four consecutive floats, so data() can
/// go to a shader uniform as it is.
///
/// A new vector is opaque black (0, 0, 0, 1).
struct KWWorkingColorVector {
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};

    constexpr KWWorkingColorVector() = default;
    constexpr KWWorkingColorVector(float red, float green, float blue, float alpha) : v{red, green, blue, alpha} {}

    constexpr float red() const { return v[0]; }
    constexpr float green() const { return v[1]; }
    constexpr float blue() const { return v[2]; }
    constexpr float alpha() const { return v[3]; }

    /// Component i, 0 to 3 (not checked).
    constexpr float& operator[](int i) { return v[i]; }
    constexpr const float& operator[](int i) const { return v[i]; }
    float* data() { return v; }
    const float* data() const { return v; }

    /// Exact comparison of the four components.
    friend constexpr bool operator==(const KWWorkingColorVector& a, const KWWorkingColorVector& b)
    {
        return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
    }
    friend constexpr bool operator!=(const KWWorkingColorVector& a, const KWWorkingColorVector& b) { return !(a == b); }
};
