#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

namespace {

constexpr double kGeomUtilTolerance = 1.0000000116860974e-7;

bool geomUtilIsZero(double v) { return -kGeomUtilTolerance < v && v < kGeomUtilTolerance; }

KWVector3<double> geomUtilRow(const KWMatrix44Tmpl<double>& m, int r)
{
    return KWVector3<double>(m(r, 0), m(r, 1), m(r, 2));
}

// Gives a row that lies in the plane of the other two the unit normal of that
// plane, and falls back to the identity when the matrix stays singular.
void geomUtilRepair(KWMatrix44Tmpl<double>& m)
{
    for (int r = 0; r < 3; ++r) {
        const KWVector3<double> row = geomUtilRow(m, r);
        KWVector3<double> n = geomUtilRow(m, (r + 1) % 3).cross(geomUtilRow(m, (r + 2) % 3));
        const double len = n.length();
        if (geomUtilIsZero(row.dot(n)) && !geomUtilIsZero(len)) {
            n /= len;
            m(r, 0) += n.x;
            m(r, 1) += n.y;
            m(r, 2) += n.z;
        }
    }
    if (geomUtilIsZero(m.determinant()))
        m.setIdentity();
}

} // namespace

bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params)
{
    geomUtilRepair(m);
    return m.getTransformation(params);
}

bool vxSafeGetTransformation(KWMatrix44Tmpl<double>& m, KWMatrix44Parameters<double>& params, KWQuat<double>& q)
{
    geomUtilRepair(m);
    return m.getTransformation(params, q);
}
