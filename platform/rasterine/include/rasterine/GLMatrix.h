#pragma once

#include <kernwell/KWMatrix44Tmpl.h>
#include <rasterine/GL.h>

namespace Rasterine {

/// Multiplies the current GL matrix by m (our matrices are row-major,
/// GL takes columns).
inline void multMatrix(GL& gl, const KWMatrix44Tmpl<double>& m)
{
    double columns[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = m(r, c);
    gl.multMatrixd(columns);
}

} // namespace Rasterine
