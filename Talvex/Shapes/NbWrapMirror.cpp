/*
 * Passes a mask rectangle, a matrix and its inverse to a render node as parameters, while the
 * domain and region queries work from the stored rectangle and inverse.
 */
#include <Talvex/Shapes/NbWrapMirror.h>

#include <Talvex/Shapes/QVWrapNodeSupport.h>

NbWrapMirror::NbWrapMirror() = default;
NbWrapMirror::~NbWrapMirror() = default;

void NbWrapMirror::setMaskRect(const KWRect<double>& rect)
{
    _rect = rect;
    SetParameter(0, static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                 static_cast<float>(rect.height));
}

void NbWrapMirror::setMatrix(const KWMatrix44Tmpl<double>& m)
{
    _matrix = m;
    qvSetMatrixColumns(*this, 1, m);
}

void NbWrapMirror::setInvMatrix(const KWMatrix44Tmpl<double>& m)
{
    // The inverse is not computed here, so callers must set it along with the matrix; GetROI
    // depends on it.
    _inverse = m;
    qvSetMatrixColumns(*this, 5, m);
}

NBRect NbWrapMirror::GetDOD(NBRenderer*, int input, NBRect rect) { return qvWrapDomain(_rect, input, rect); }

NBRect NbWrapMirror::GetROI(NBRenderer*, int input, NBRect) { return qvWrapRegion(_rect, _inverse, input); }
