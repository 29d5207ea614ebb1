/*
 * Both rectangle queries ignore the renderer and the input index, treating every input alike.
 */
#include <Talvex/RenderEngine/Host/NViewAlpha.h>

NViewAlpha::NViewAlpha() = default;

NViewAlpha::~NViewAlpha() = default;

NBRect NViewAlpha::GetDOD(NBRenderer*, int, NBRect) { return NBRectInfinite(); }

NBRect NViewAlpha::GetROI(NBRenderer*, int, NBRect rect) { return rect; }
