/*
 * Places the two lines for film aspect r in a frame centred on the origin, once as segments and
 * once as snaps; both functions compare r with w / h and derive c alike, so a drawn line and its
 * snap coincide.
 */
#include <Talvex/Viewer/QVFilmZonesOverlayGeometry.h>

std::vector<QVOverlaySegment> qvFilmZoneSegments(float w, float h, float r)
{
    const float f = w / h;
    if (r > f) {
        // For 1920 × 1080 and r = 2.4, f is about 1.78 and c = 1920 / 2.4 / 2 = 400: lines at y =
        // ±400.
        const float c = (w / r) / 2;
        return {{-w / 2, -c, w / 2, -c}, {-w / 2, c, w / 2, c}};
    }
    const float c = r * h / 2;
    return {{-c, -h / 2, -c, h / 2}, {c, -h / 2, c, h / 2}};
}

QVSnapSet qvFilmZoneSnapCandidates(float w, float h, float r, bool sides)
{
    QVSnapSet snaps;
    if (!sides)
        return snaps;
    const float f = w / h;
    if (f < r) {
        const float c = (w / r) / 2;
        snaps.insert(QVSnap(0x211, -c, 0, w));
        snaps.insert(QVSnap(0x214, c, 0, w));
    } else {
        // When r equals f this branch gives c = w / 2, so the lines lie on the frame's left and
        // right edges.
        const float c = r * h / 2;
        snaps.insert(QVSnap(0x111, -c, 0, h));
        snaps.insert(QVSnap(0x114, c, 0, h));
    }
    return snaps;
}
