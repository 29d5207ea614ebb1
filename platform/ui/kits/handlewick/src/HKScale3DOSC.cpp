/*
 * Applies drag factors to the scale held since the press, and projects a box's wireframe into the
 * view. scaleBy hands its product to setScale, which does nothing at this level. drawFixedGeometry
 * computes the edges first and draws them only when there is a target, so its result does not
 * depend on drawing.
 */
#include <handlewick/HKScale3DOSC.h>

#include <handlewick/HKBrush.h>
#include <handlewick/HKPicking.h>

#include <rasterine/Context.h>

HKScale3DOSC::HKScale3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel)
    : HKScale3D(host, view, object, channel)
{
}

HKScale3DOSC::~HKScale3DOSC() = default;

void HKScale3DOSC::setScale(const KWVector3<double>&) {}

void HKScale3DOSC::scaleBy(const KWVector3<double>& factors, const ui::Event&)
{
    if (!_scaling)
        return;
    // Factors multiply the scale at the press, not the latest one, so successive events do not
    // compound: from 2, factors 1.5 and then 2 give 3 and then 4, not 6.
    const KWVector3<double>& s = _atPress.scale;
    setScale(KWVector3<double>(s.x * factors.x, s.y * factors.y, s.z * factors.z));
}

std::vector<KWVector2<double>> HKScale3DOSC::drawFixedGeometry(const KWMatrix44Tmpl<double>& localToWorld,
                                                               const KWBox<double>& box,
                                                               const KWMatrix44Tmpl<double>& worldToView,
                                                               const HKColor& colour)
{
    const KWMatrix44Tmpl<double> M = worldToView * localToWorld;
    const auto view = [&](double x, double y, double z) {
        double r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = M(i, 0) * x + M(i, 1) * y + M(i, 2) * z + M(i, 3);
        // A point with w of 0 has no finite projection; dividing by 1 keeps its coordinates
        // finite.
        const double w = r[3] != 0 ? r[3] : 1.0;
        return KWVector2<double>(r[0] / w, r[1] / w);
    };
    KWVector2<double> c[8];
    // Bits 0, 1 and 2 of k choose the maximum in x, y and z: corner 5 is maxX, minY, maxZ.
    for (int k = 0; k < 8; ++k)
        c[k] = view(k & 1 ? box.maxX : box.minX, k & 2 ? box.maxY : box.minY, k & 4 ? box.maxZ : box.minZ);
    // The edges join corners that differ in one coordinate.
    std::vector<KWVector2<double>> ends;
    std::vector<HKPath::Point> pairs;
    // Taking an edge only from the corner where its bit is clear visits it once: 12 edges, so 24
    // points, each consecutive pair being one edge.
    for (int a = 0; a < 8; ++a)
        for (int bit : {1, 2, 4})
            if (!(a & bit)) {
                ends.push_back(c[a]);
                ends.push_back(c[a | bit]);
                pairs.push_back({c[a].x, c[a].y});
                pairs.push_back({c[a | bit].x, c[a | bit].y});
            }
    // The edges are answered whether or not anything is drawn into: outside
    // a draw (no current context, no picking pass) there is nothing to draw.
    if (Rasterine::currentContext() || HKPicking::cpuRecorderActive())
        HKGLOSCLines(pairs, colour, kHKGLOSCLineShadow, 1.0, -1.0, 1.0);
    return ends;
}
