/*
 * Reports the canvas's regions to the renderer and turns position-and-size rectangles into corner
 * form, so that (10, 20, 100, 50) becomes (10, 20, 110, 70); until SetRect is called, input 1 asks
 * for the null rectangle.
 */
#include <Talvex/RenderEngine/QVNbCanvas.h>

QVNbCanvas::QVNbCanvas() = default;

QVNbCanvas::~QVNbCanvas() = default;

NBRect QVNbCanvas::GetDOD(NBRenderer*, int, NBRect) { return NBRectInfinite(); }

NBRect QVNbCanvas::GetROI(NBRenderer*, int input, NBRect rect) { return input == 1 ? _rect : rect; }

void QVNbCanvas::SetBound(const KWRect<int>& b)
{
    SetParameter(4, static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.x + b.width),
                 static_cast<float>(b.y + b.height));
}

void QVNbCanvas::SetRect(const KWRect<int>& r) { _rect = NBRectMake4i(r.x, r.y, r.x + r.width, r.y + r.height); }
