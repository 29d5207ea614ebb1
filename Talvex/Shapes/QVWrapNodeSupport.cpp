/*
 * Computes what a wrap node needs: a matrix as float columns, the domain it covers and the input
 * pixels it reads.
 */
#include <Talvex/Shapes/QVWrapNodeSupport.h>

#include <cmath>

void qvSetMatrixColumns(NBNode& node, int first, const KWMatrix44Tmpl<double>& m)
{
    for (int k = 0; k < 4; ++k)
        node.SetParameter(first + k, static_cast<float>(m(0, k)), static_cast<float>(m(1, k)),
                          static_cast<float>(m(2, k)), static_cast<float>(m(3, k)));
}

NBRect qvWrapDomain(const KWRect<double>& maskRect, int input, NBRect rect)
{
    if (input != 0 || NBRectIsNull(rect) || !(maskRect.width > 0 && maskRect.height > 0))
        return NBRectNull();
    return NBRectInfinite();
}

NBRect qvWrapRegion(const KWRect<double>& maskRect, const KWMatrix44Tmpl<double>& inverse, int input)
{
    if (input != 0 || !(maskRect.width > 0 && maskRect.height > 0))
        return NBRectNull();
    KWRect<double> r;
    if (!inverse.transformRect(maskRect, r) || !std::isfinite(r.x) || !std::isfinite(r.y) ||
        !std::isfinite(r.width) || !std::isfinite(r.height))
        return NBRectNull();
    // Grown by 1.1 on each side and rounded outward: x = 10 with width 20 gives floor(8.9) = 8 and
    // ceil(31.1) = 32.
    const double x0 = std::floor(r.x - 1.1 + 1e-7), y0 = std::floor(r.y - 1.1 + 1e-7);
    const double x1 = std::ceil(r.x - 1.1 + r.width + 2.2), y1 = std::ceil(r.y - 1.1 + r.height + 2.2);
    constexpr double kLimit = 1073741823.0;
    // Tested before the casts, because converting a double that does not fit into int is undefined
    // behaviour.
    if (x0 < -kLimit || y0 < -kLimit || x1 > kLimit || y1 > kLimit)
        return NBRectInfinite();
    return NBRectMake4i(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
}
