#pragma once

// Built-in GLSL functions on expression handles: component-wise, geometric,
// matrix, conditional, derivative and the fixed-function vertex position.
// Each folds at once on constant arguments, or builds a function node.

#include <Vantrix/Shading/YDNode.h>

namespace Tintwork {

using Var = VarT<Node>;

VX_EXPORT Var abs(const Var& x);
VX_EXPORT Var floor(const Var& x);
VX_EXPORT Var sqrt(const Var& x);
VX_EXPORT Var sin(const Var& x);
VX_EXPORT Var cos(const Var& x);
VX_EXPORT Var asin(const Var& x);
VX_EXPORT Var acos(const Var& x);
VX_EXPORT Var atan(const Var& y_over_x);
VX_EXPORT Var exp(const Var& x);
VX_EXPORT Var pow(const Var& x, const Var& y);
VX_EXPORT Var min(const Var& x, const Var& y);
VX_EXPORT Var max(const Var& x, const Var& y);
VX_EXPORT Var step(const Var& edge, const Var& x);
VX_EXPORT Var mix(const Var& x, const Var& y, const Var& a);
VX_EXPORT Var clamp(const Var& x, const Var& minVal, const Var& maxVal);
VX_EXPORT Var smoothstep(const Var& edge0, const Var& edge1, const Var& x);

VX_EXPORT Var dot(const Var& a, const Var& b);
VX_EXPORT Var cross(const Var& a, const Var& b);
VX_EXPORT Var length(const Var& a);
VX_EXPORT Var normalize(const Var& a);
VX_EXPORT Var reflect(const Var& i, const Var& n);
VX_EXPORT Var inverse(const Var& m);
VX_EXPORT Var transpose(const Var& m);
/// ((c) ? (a) : (b))
VX_EXPORT Var cond(const Var& c, const Var& a, const Var& b);
VX_EXPORT Var dFdx(const Var& a);
VX_EXPORT Var dFdy(const Var& a);
VX_EXPORT Var fwidth(const Var& a);
VX_EXPORT Var ftransform();

} // namespace Tintwork
