// Which node lies under a canvas point: the order in which the scene asks its
// nodes, the flags it hands them, and the nearest of several hits.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <span>
#include <cmath>
#include <exception>
#include <limits>

namespace {

/// Hit flags handed to the node tests.
constexpr std::uint32_t hcHitDescendants = 1;
// The searches do not interpret these bits; they pass them unchanged to the hitCheck of the nodes.
// They combine by bitwise or, so the widest request made here is 1 | 2 | 4 = 7.
constexpr std::uint32_t hcHitActiveOnly = 2;
constexpr std::uint32_t hcHitSkipSelected = 4;

// An angle of view closer to zero than this counts as zero, and hitCheckDepthOrdered then leaves
// out its shift to the eye.
constexpr double hcAngleTolerance = 1e-7;

// A null node is allowed: dynamic_cast turns it into null and the answer is false.
bool hcIsDropZoneNode(QVSceneNode* node)
{
    auto* image = dynamic_cast<QVImageElement*>(node);
    return image && image->isDropZone();
}

/// The first node of the scene, in scene order, that the filter accepts and
/// that the point hits.
template <class Accept>
QVSceneNode* hcFirstHit(QVScene& scene, const KWVector2<float>& point, const QVRenderState& state,
                        const VxCamera* camera, KWVector3<double>* hitPoint, std::uint32_t flags, Accept accept)
{
    KWVector3<double> local(0, 0, 0);
    // The caller may pass no hitPoint, but the node test needs a reference to write to, so a local
    // point takes its place.
    KWVector3<double>& out = hitPoint ? *hitPoint : local;
    for (auto it = scene.begin(); it != scene.end(); ++it) {
        QVSceneNode* node = *it;
        // The null test has to come before the filter, because the filters call methods on the
        // node without checking it.
        if (!node || !accept(node))
            continue;
        // What comes back is the node's own answer, which may be another node than the one asked.
        // No distances are compared here, so scene order alone decides between overlapping nodes.
        if (QVSceneNode* hit = node->hitCheck(point, state, camera, out, flags))
            return hit;
    }
    return nullptr;
}

} // namespace

// Runs up to four searches in an order set by the two switches and returns the first answer; a
// later search runs only when the earlier ones found nothing. Depth therefore counts only within
// hitCheckUnselectedSceneNodes, not between the steps.
QVSceneNode* QVScene::hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                               bool selectedFirst, bool dropZonesFirst)
{
    KWVector3<double> hit(0, 0, 0);
    // A null camera fails this cast and takes the general path below. When the view is through a
    // camera node, only the selected nodes and then that camera's own node are asked, and
    // dropZonesFirst has no effect.
    if (const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(camera)) {
        if (selectedFirst)
            if (QVSceneNode* node = hitCheckSelectedSceneNodes(point, state, camera, &hit, 0))
                return node;
        QVSceneNode* node = nodeCamera->getNode();
        return node ? node->hitCheck(point, state, camera, hit, hcHitDescendants | hcHitActiveOnly) : nullptr;
    }

    using Search = QVSceneNode* (QVScene::*)(const KWVector2<float>&, const QVRenderState&, const VxCamera*,
                                              KWVector3<double>*, std::uint32_t);
    struct Step {
        Search search;
        std::uint32_t flags;
    };
    const std::uint32_t unselectedNodes = hcHitDescendants | hcHitActiveOnly;
    // The two orders with selectedFirst fill all four entries, the other two fill only two.
    // Unfilled entries hold indeterminate values and must not be read.
    Step steps[4];
    int count = 0;
    // The selected drop zones need their own step ahead of the selected nodes: the wider filter
    // accepts both kinds and would return whichever comes first in scene order.
    if (selectedFirst && dropZonesFirst) {
        steps[count++] = {&QVScene::hitCheckSelectedDropZones, 0};
        steps[count++] = {&QVScene::hitCheckSelectedSceneNodes, 0};
        steps[count++] = {&QVScene::hitCheckUnselectedDropZones, hcHitActiveOnly | hcHitSkipSelected};
        steps[count++] = {&QVScene::hitCheckUnselectedSceneNodes, unselectedNodes | hcHitSkipSelected};
    } else if (selectedFirst) {
        steps[count++] = {&QVScene::hitCheckSelectedSceneNodes, 0};
        steps[count++] = {&QVScene::hitCheckSelectedDropZones, 0};
        steps[count++] = {&QVScene::hitCheckUnselectedSceneNodes, unselectedNodes | hcHitSkipSelected};
        steps[count++] = {&QVScene::hitCheckUnselectedDropZones, hcHitActiveOnly | hcHitSkipSelected};
    } else if (dropZonesFirst) {
        // Without selectedFirst there was no earlier pass for selected nodes, so hcHitSkipSelected
        // is not set and they compete with the rest.
        steps[count++] = {&QVScene::hitCheckUnselectedDropZones, hcHitActiveOnly};
        steps[count++] = {&QVScene::hitCheckUnselectedSceneNodes, unselectedNodes};
    } else {
        steps[count++] = {&QVScene::hitCheckUnselectedSceneNodes, unselectedNodes};
        steps[count++] = {&QVScene::hitCheckUnselectedDropZones, hcHitActiveOnly};
    }
    // The span ends at count, which keeps the loop off the unfilled entries.
    for (const Step& step : std::span<const Step>(steps, static_cast<std::size_t>(count)))
        if (QVSceneNode* node = (this->*step.search)(point, state, camera, &hit, step.flags))
            return node;
    return nullptr;
}

QVSceneNode* QVScene::hitCheckSelectedSceneNodes(const KWVector2<float>& point, const QVRenderState& state,
                                                 const VxCamera* camera, KWVector3<double>* hitPoint,
                                                 std::uint32_t flags)
{
    return hcFirstHit(*this, point, state, camera, hitPoint, flags,
                      [](QVSceneNode* node) { return node->isSelected(); });
}

QVSceneNode* QVScene::hitCheckSelectedDropZones(const KWVector2<float>& point, const QVRenderState& state,
                                                const VxCamera* camera, KWVector3<double>* hitPoint,
                                                std::uint32_t flags)
{
    return hcFirstHit(*this, point, state, camera, hitPoint, flags,
                      [](QVSceneNode* node) { return node->isSelected() && hcIsDropZoneNode(node); });
}

// The filter does not look at the selection. Whether selected drop zones are passed over is left
// to hcHitSkipSelected in the flags given to the node test.
QVSceneNode* QVScene::hitCheckUnselectedDropZones(const KWVector2<float>& point, const QVRenderState& state,
                                                  const VxCamera* camera, KWVector3<double>* hitPoint,
                                                  std::uint32_t flags)
{
    return hcFirstHit(*this, point, state, camera, hitPoint, flags,
                      [](QVSceneNode* node) { return hcIsDropZoneNode(node); });
}

// Unlike the other three searches, this one compares depths, and it asks only the root nodes
// directly. The candidates keep root order, which settles ties.
QVSceneNode* QVScene::hitCheckUnselectedSceneNodes(const KWVector2<float>& point, const QVRenderState& state,
                                                   const VxCamera* camera, KWVector3<double>* hitPoint,
                                                   std::uint32_t flags)
{
    std::vector<QVSceneNode*> candidates(_rootNodes.begin(), _rootNodes.end());
    KWVector3<double> local(0, 0, 0);
    return hitCheckDepthOrdered(point, state, camera, hitPoint ? *hitPoint : local, flags, candidates);
}

QVSceneNode* QVScene::hitCheckDepthOrdered(const KWVector2<float>& point, const QVRenderState& state,
                                           const VxCamera* camera, KWVector3<double>& hitPoint,
                                           std::uint32_t flags, const std::vector<QVSceneNode*>& candidates)
{
    // The hit points are measured in the camera's space from its eye
    // (without a camera, in world space from the origin). The matrix is
    // computed at the first hit, once.
    KWMatrix44Tmpl<double> m;
    bool haveMatrix = false;
    QVSceneNode* best = nullptr;
    KWVector3<double> bestPoint(0, 0, 0);
    // A hit must be nearer than this to count. If w is zero, the division gives infinity or NaN,
    // the comparison is false and the candidate drops out.
    double bestDistance = static_cast<double>(std::numeric_limits<float>::max());
    // One point serves all candidates, and the next test may overwrite it, so the winner's point
    // is copied to bestPoint at once.
    KWVector3<double> p(0, 0, 0);
    for (QVSceneNode* candidate : candidates) {
        if (!candidate)
            continue;
        QVSceneNode* answer = candidate->hitCheck(point, state, camera, p, flags);
        if (!answer)
            continue;
        if (!haveMatrix) {
            try {
                if (camera) {
                    m = camera->worldToLocalMatrix();
                    const double aov = camera->getAngleOfView();
                    if (camera->getCameraModel() == kCameraModelFrame &&
                        !(aov > -hcAngleTolerance && aov < hcAngleTolerance)) {
                        // Subtracting f times the last row moves the origin along z to the eye.
                        // With f = 1000 and w = 1, a point at z = 200 becomes -800 and one at z =
                        // 0 becomes -1000, so the first is nearer. Unshifted, the distances would
                        // be 200 and 0 and the order would be reversed.
                        const double f = camera->getFocalDistance();
                        if (f != 0)
                            for (int j = 0; j < 4; ++j)
                                m(2, j) += -f * m(3, j);
                    }
                }
            } catch (const std::exception&) {
                // If the camera cannot supply its values, the whole search reports no hit, and
                // hitPoint keeps what it held.
                return nullptr;
            }
            haveMatrix = true;
        }
        // The lambda reads p by reference, so it has to run after the candidate's test has filled
        // the point in.
        auto row = [&](int r) { return m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3); };
        const double w = row(3);
        const double x = row(0) / w, y = row(1) / w, z = row(2) / w;
        const double distance = std::sqrt(x * x + y * y + z * z);
        // Strictly nearer only: on a tie the earlier (lower) candidate stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = answer;
            bestPoint = p;
        }
    }
    if (!best)
        return nullptr;
    // Written only when there is a winner; a search without a hit leaves the caller's point alone.
    hitPoint = bestPoint;
    return best;
}
