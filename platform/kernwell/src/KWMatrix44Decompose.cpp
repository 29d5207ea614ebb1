/*
 * Reads scale, translation and rotation in the xy plane out of a 4 x 4 matrix. The three
 * getScaleTranslate functions share planeWeight and build on the first of them, differing in how
 * they give signs to the scales. getScale instead measures the local magnification at one point,
 * which under perspective varies from place to place.
 */
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cmath>

namespace {

template <class T>
T planeWeight(const KWMatrix44Tmpl<T>& m)
{
    // A zero weight counts as 1, so that callers can divide by it.
    return m(3, 3) != T(0) ? m(3, 3) : T(1);
}

} // namespace

template <class T>
void getScaleTranslate(const KWMatrix44Tmpl<T>& m, KWVector3<T>& scale, KWVector3<T>& translate)
{
    const T w = planeWeight(m);
    const T aw = std::fabs(w);
    // Lengths of the first two columns, hence never negative: a column (3, 4) with weight 1 gives
    // 5. The z scale is fixed at 1.
    scale = KWVector3<T>(std::hypot(m(0, 0), m(1, 0)) / aw, std::hypot(m(0, 1), m(1, 1)) / aw, T(1));
    translate = KWVector3<T>(m(0, 3) / w, m(1, 3) / w, m(2, 3) / w);
}

template <class T>
void getScaleTranslateFlip(const KWMatrix44Tmpl<T>& m, KWVector3<T>& scale, KWVector3<T>& translate)
{
    getScaleTranslate(m, scale, translate);
    const T w = planeWeight(m);
    // The sign comes from the diagonal alone, so a half turn also reads as a flip of both axes.
    if (m(0, 0) / w < T(0))
        scale.x = -scale.x;
    if (m(1, 1) / w < T(0))
        scale.y = -scale.y;
}

template <class T>
void getScaleTranslateRotate(const KWMatrix44Tmpl<T>& m, KWVector3<T>& scale, KWVector3<T>& translate, T& angle)
{
    getScaleTranslate(m, scale, translate);
    const T w = planeWeight(m);
    // The direction in which the x axis ends up. Both arguments are divided by w because a
    // negative weight would otherwise turn the angle by π.
    angle = std::atan2(m(1, 0) / w, m(0, 0) / w);
    // A negative determinant means mirroring, which is charged to y because the angle was taken
    // from the x column. The weight would enter squared, so its sign does not matter.
    if (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0) < T(0))
        scale.y = -scale.y;
}

template <class T>
KWVector3<T> getScale(const KWMatrix44Tmpl<T>& m, const KWVector3<T>& v)
{
    T q[4];
    for (int r = 0; r < 4; ++r)
        q[r] = m(r, 0) * v.x + m(r, 1) * v.y + m(r, 2) * v.z + m(r, 3);
    const T w = q[3];
    // A point with no finite image reports zero scale.
    if (w == T(0) || !std::isfinite(w))
        return KWVector3<T>(T(0), T(0), T(0));
    // d(q / w)/dc = (m(., c) w - q m(3, c)) / w².
    auto column = [&](int c) {
        // The bottom row makes w vary with position, hence the second term; with a bottom row of
        // (0, 0, 0, 1) this is just m(0, c).
        const T dx = (m(0, c) * w - q[0] * m(3, c)) / (w * w);
        const T dy = (m(1, c) * w - q[1] * m(3, c)) / (w * w);
        return std::hypot(dx, dy);
    };
    return KWVector3<T>(column(0), column(1), column(2));
}

template KW_EXPORT KWVector3<double> getScale<double>(const KWMatrix44Tmpl<double>&, const KWVector3<double>&);
template KW_EXPORT KWVector3<float> getScale<float>(const KWMatrix44Tmpl<float>&, const KWVector3<float>&);
template KW_EXPORT void getScaleTranslate<double>(const KWMatrix44Tmpl<double>&, KWVector3<double>&, KWVector3<double>&);
template KW_EXPORT void getScaleTranslate<float>(const KWMatrix44Tmpl<float>&, KWVector3<float>&, KWVector3<float>&);
template KW_EXPORT void getScaleTranslateFlip<double>(const KWMatrix44Tmpl<double>&, KWVector3<double>&,
                                                      KWVector3<double>&);
template KW_EXPORT void getScaleTranslateFlip<float>(const KWMatrix44Tmpl<float>&, KWVector3<float>&,
                                                     KWVector3<float>&);
template KW_EXPORT void getScaleTranslateRotate<double>(const KWMatrix44Tmpl<double>&, KWVector3<double>&,
                                                        KWVector3<double>&, double&);
template KW_EXPORT void getScaleTranslateRotate<float>(const KWMatrix44Tmpl<float>&, KWVector3<float>&,
                                                       KWVector3<float>&, float&);
