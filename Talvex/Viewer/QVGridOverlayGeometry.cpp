/*
 * Computes the grid twice from the same rules, once as segments to draw and once as snap lines.
 * The loops of the two functions must change together, or objects would snap to places where no
 * line is seen.
 */
#include <Talvex/Viewer/QVGridOverlayGeometry.h>

#include <Talvex/Viewer/QVGuidesOverlayGeometry.h>

std::vector<QVOverlaySegment> qvGridSegments(float w, float h, float s)
{
    std::vector<QVOverlaySegment> lines;
    lines.push_back({0.0f, -h / 2, 0.0f, h / 2});
    lines.push_back({-w / 2, 0.0f, w / 2, 0.0f});
    // Written as a negated comparison so that a NaN spacing also stops at the axes.
    if (!(s >= 1.0f))
        return lines;
    // With w = 1920 and s = 500, k = 1 gives lines at ±500, and k = 2 gives 1000, which is not
    // below 960, so the loop ends. A line falling exactly on the frame edge is left out.
    for (int k = 1; static_cast<float>(k) * s < w / 2; ++k) {
        const float x = static_cast<float>(k) * s;
        lines.push_back({x, -h / 2, x, h / 2});
        lines.push_back({-x, -h / 2, -x, h / 2});
    }
    for (int k = 1; static_cast<float>(k) * s < h / 2; ++k) {
        const float y = static_cast<float>(k) * s;
        lines.push_back({-w / 2, y, w / 2, y});
        lines.push_back({-w / 2, -y, w / 2, -y});
    }
    return lines;
}

QVSnapSet qvGridSnapCandidates(float w, float h, float s, bool centers, bool sides)
{
    QVSnapSet snaps;
    const int b = qvSnapBaseBits(centers, sides);
    // The 0x110 entries carry an x position and a vertical extent, the 0x210 entries a y position
    // and a horizontal extent.
    snaps.insert(QVSnap(b | 0x110, 0.0, -h / 2, h / 2));
    snaps.insert(QVSnap(b | 0x210, 0.0, -w / 2, w / 2));
    if (!(s >= 1.0f))
        return snaps;
    for (int k = 1; static_cast<float>(k) * s < w / 2; ++k) {
        const float x = static_cast<float>(k) * s;
        snaps.insert(QVSnap(b | 0x110, x, -h / 2, h / 2));
        snaps.insert(QVSnap(b | 0x110, -x, -h / 2, h / 2));
    }
    for (int k = 1; static_cast<float>(k) * s < h / 2; ++k) {
        const float y = static_cast<float>(k) * s;
        snaps.insert(QVSnap(b | 0x210, y, -w / 2, w / 2));
        snaps.insert(QVSnap(b | 0x210, -y, -w / 2, w / 2));
    }
    return snaps;
}
