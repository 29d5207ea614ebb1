/*
 * Turns a frame size and two fractions into centred rectangles and their snap lines.
 */
#include <Talvex/Viewer/QVSafeZonesOverlayGeometry.h>

// A 1920 × 1080 frame with a = 0.9 gives the half sizes 864 and 486.
QVSafeZone qvActionSafeZone(float w, float h, float a) { return {a * w / 2, a * h / 2}; }
QVSafeZone qvTitleSafeZone(float w, float h, float t) { return {t * w / 2, t * h / 2}; }

QVSnapSet qvSafeZoneSnapCandidates(float w, float h, float a, float t, bool sides)
{
    QVSnapSet snaps;
    if (!sides)
        return snaps;
    for (const QVSafeZone& zone : {qvActionSafeZone(w, h, a), qvTitleSafeZone(w, h, t)}) {
        const float A = zone.halfWidth, B = zone.halfHeight;
        // Position first, then the two ends: this side runs the full height.
        snaps.insert(QVSnap(0x111, -A, -B, B));
        snaps.insert(QVSnap(0x114, A, -B, B));
        snaps.insert(QVSnap(0x211, -B, -A, A));
        snaps.insert(QVSnap(0x214, B, -A, A));
    }
    return snaps;
}
