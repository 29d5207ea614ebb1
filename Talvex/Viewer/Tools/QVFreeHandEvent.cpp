/*
 * Blends recorded pen samples to fill the gaps between them. Both blends unpack a sample into six
 * plain doubles, run one formula over all six, and pack the result again, so position, pressure,
 * tilt and time stay in step.
 */
#include <Talvex/Viewer/Tools/QVFreeHandEvent.h>

namespace {

// The index order is a contract between the two converters below: a field moved in one must move
// in the other.
struct FreeHandFields {
    double v[6];
};

FreeHandFields freeHandFieldsOf(const QVFreeHandEvent& e)
{
    return {{e._vertex.x, e._vertex.y, e._pressure, e._tilt.x, e._tilt.y, e._time}};
}

QVFreeHandEvent freeHandEventOf(const FreeHandFields& f)
{
    QVFreeHandEvent e;
    e._vertex = KWVector2<double>(f.v[0], f.v[1]);
    e._pressure = f.v[2];
    e._tilt = KWVector2<double>(f.v[3], f.v[4]);
    e._time = f.v[5];
    return e;
}

} // namespace

QVFreeHandEvent QVFreeHandEvent::cubicInterpolate(double t, const QVFreeHandEvent ring[4], int i)
{
    const FreeHandFields p0 = freeHandFieldsOf(ring[(i + 3) % 4]);
    const FreeHandFields p1 = freeHandFieldsOf(ring[(i + 2) % 4]);
    const FreeHandFields p2 = freeHandFieldsOf(ring[(i + 1) % 4]);
    const FreeHandFields p3 = freeHandFieldsOf(ring[i % 4]);
    // Hermite weights; at t = 0.5 they are 0.5, 0.125, 0.5 and -0.125, so field values 0, 10, 20,
    // 40 give slopes 10 and 15 and the result 14.375.
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    FreeHandFields out{};
    for (int k = 0; k < 6; ++k) {
        const double m1 = (p2.v[k] - p0.v[k]) / 2;
        const double m2 = (p3.v[k] - p1.v[k]) / 2;
        out.v[k] = h00 * p1.v[k] + h10 * m1 + h01 * p2.v[k] + h11 * m2;
    }
    return freeHandEventOf(out);
}

QVFreeHandEvent QVFreeHandEvent::linearInterpolate(double t, const QVFreeHandEvent& a, const QVFreeHandEvent& b)
{
    const FreeHandFields fa = freeHandFieldsOf(a), fb = freeHandFieldsOf(b);
    FreeHandFields out{};
    for (int k = 0; k < 6; ++k)
        out.v[k] = (1 - t) * fa.v[k] + t * fb.v[k];
    return freeHandEventOf(out);
}
