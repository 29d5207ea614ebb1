/*
 * Keeps a rectangle and two matrices, hands each to the shader as it is set, and answers the
 * domain and region queries from the kept values, so the three setters must run before the node is
 * evaluated.
 */
#include <Talvex/Shapes/NbWrapRepeat.h>

#include <Talvex/Shapes/QVWrapNodeSupport.h>

NbWrapRepeat::NbWrapRepeat() = default;
NbWrapRepeat::~NbWrapRepeat() = default;

void NbWrapRepeat::setMaskRect(const KWRect<double>& rect)
{
    _rect = rect;
    // The shader gets single precision; the queries below use the double copy.
    SetParameter(0, static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                 static_cast<float>(rect.height));
}

void NbWrapRepeat::setMatrix(const KWMatrix44Tmpl<double>& m)
{
    _matrix = m;
    qvSetMatrixColumns(*this, 1, m);
}

void NbWrapRepeat::setInvMatrix(const KWMatrix44Tmpl<double>& m)
{
    _inverse = m;
    qvSetMatrixColumns(*this, 5, m);
}

NBRect NbWrapRepeat::GetDOD(NBRenderer*, int input, NBRect rect) { return qvWrapDomain(_rect, input, rect); }

NBRect NbWrapRepeat::GetROI(NBRenderer*, int input, NBRect) { return qvWrapRegion(_rect, _inverse, input); }
