/*
 * Works out where a group lies and what it shows: bounds rectangles, boxes, light sets, matrices,
 * inner rays and pointer picks. Rectangles and boxes come from asking the members in _descendants
 * for theirs and uniting the answers, though a fixed-size group can often answer from its size
 * alone. The matrix methods feed the rest: the projection camera yields the flatten matrix, and
 * the bounds methods put that or the group's own transform in front of what a member reports.
 * Matrix products act on a point from right to left, so the order of factors matters throughout.
 */
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVFootage.h>

#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/detail/QVGroupDetail.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxSimpleCamera.h>
#include <footloom/FLFrameRequest.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelFlags.h>

#include <cmath>
#include <iostream>

using namespace groupdetail;

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// An empty rectangle adds nothing and an empty total is replaced outright, so a caller can start
// from a width and height of -1 without the old x and y pulling on the union. Uniting (0, 0, 10,
// 10) with (5, -5, 10, 10) gives the edges 0, -5, 15 and 10, hence (0, -5, 15, 15).
void uniteRect(KWRect<double>& into, const KWRect<double>& r)
{
    if (r.isEmpty())
        return;
    if (into.isEmpty()) {
        into = r;
        return;
    }
    const double x0 = std::min(into.x, r.x);
    const double y0 = std::min(into.y, r.y);
    const double x1 = std::max(into.x + into.width, r.x + r.width);
    const double y1 = std::max(into.y + into.height, r.y + r.height);
    into = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
}

// Treats empties as uniteRect does, but a box stores its limits instead of a size, so each side is
// a plain minimum or maximum.
void uniteBox(KWBox<double>& into, const KWBox<double>& b)
{
    if (b.isEmpty())
        return;
    if (into.isEmpty()) {
        into = b;
        return;
    }
    into.minX = std::min(into.minX, b.minX);
    into.maxX = std::max(into.maxX, b.maxX);
    into.minY = std::min(into.minY, b.minY);
    into.maxY = std::max(into.maxY, b.maxY);
    into.minZ = std::min(into.minZ, b.minZ);
    into.maxZ = std::max(into.maxZ, b.maxZ);
}

// An element that adds to the bounds rectangles: active at the time and not
// transparent (unless the state asks for transparent members too). The
// opacity is the element's own channel, read directly: a look-up by ID
// below the element's folders walks its channel tree, which for every member
// of a large group costs more than the member's bounds.
bool contributing(QVElement* element, const QVRenderState& state)
{
    if (!element || !element->isActiveAtTime(state.time, false, true, true))
        return false;
    // Tested before the opacity is read, so a state that wants transparent members does not pay
    // for the channel read.
    if (state.includeTransparentInBounds)
        return true;
    // Opacity within 1e-7 of zero on either side counts as transparent: 5e-8 is left out, 0.001
    // contributes.
    const double opacity = element->getOpacity(state.time);
    return !(opacity > -1e-7 && opacity < 1e-7);
}

// Visits a group's members in order, visit(node, element) with the member
// as an element or null, and asks for the memory of the members ahead
// while the current one is computed: a member's reads are a chain of
// separate allocations (list entry, node, channel, curve, curve state), too
// far apart for the hardware to guess. Member i + 4 and the list entry after
// it are asked for while member i is visited, then member i + 3's node and
// kept constant values, and where those are missing member i + 2's channels
// and i + 1's curves, each stage reading what the one before brought in.
template <class Visit>
void walkMembers(QVSceneNodeList& members, Visit&& visit)
{
    const std::uint64_t generation = QVChannel::valueGeneration();
    // While member i is visited the slots hold members i to i + 4, five at most, so eight slots
    // never overwrite one still in use.
    constexpr std::size_t kRing = 8;
    QVSceneNode* nodes[kRing];
    QVElement* elements[kRing];
    // The iterator runs up to four members ahead of the visit and their pointers are already in
    // the ring, so a visitor must not add, remove or reorder members.
    auto it = members.begin();
    const auto end = members.end();
    std::size_t fetched = 0;
    auto fetch = [&] {
        if (it == end)
            return;
        QVSceneNode* node = *it;
        // Taking the address of the next entry does not read it, but at the end there is no entry
        // to name, hence the check.
        if (++it != end)
            __builtin_prefetch(&*it);
        __builtin_prefetch(node);
        nodes[fetched % kRing] = node;
        ++fetched;
    };
    // Level 0 fills the slot in elements that the later levels and the visit read, so it has to
    // run first for each index. The check against fetched lets short lists pass: with two members,
    // a call for index 2 does nothing.
    auto stage = [&](std::size_t j, int level) {
        if (j >= fetched)
            return;
        if (level == 0)
            elements[j % kRing] = dynamic_cast<QVElement*>(nodes[j % kRing]);
        if (const QVElement* element = elements[j % kRing])
            element->prefetchBoundsReads(level, generation);
    };
    // Brings the pipeline to the state the loop expects at i = 0: four members fetched, level 0
    // done for 0 to 2, level 1 for 0 and 1, level 2 for 0. The first pass then fetches member 4
    // and moves 3, 2 and 1 on by one level, so no stage is left out or repeated.
    for (std::size_t j = 0; j < 4; ++j)
        fetch();
    for (std::size_t j = 0; j < 3; ++j)
        stage(j, 0);
    for (std::size_t j = 0; j < 2; ++j)
        stage(j, 1);
    stage(0, 2);
    // The limit grows inside the loop. With six members it is 4 on entry, 5 after the first fetch
    // and 6 after the second, then stays there until the last visit. An empty list leaves it at 0
    // and nothing is visited.
    for (std::size_t i = 0; i < fetched; ++i) {
        fetch();
        stage(i + 3, 0);
        stage(i + 2, 1);
        stage(i + 1, 2);
        visit(nodes[i % kRing], elements[i % kRing]);
    }
}

// A member's rectangle carried through T and its own transform, as the
// member gives it (shapes, text and members of 360 groups have forms of
// their own).
void memberProjectedBounds(QVElement& member, KWRect<double>* rect, const Matrix& t, const QVRenderState& state)
{
    // A member that reports failure may have left anything in the rectangle; emptying it makes
    // uniteRect pass over it.
    if (!member.getProjectedBounds(rect, t, state))
        rect->setEmpty();
}

// Without a scene the size comes from default-constructed settings, so callers get a usable frame
// for a group that stands alone. The cast to float rounds to single precision, which is exact for
// whole sizes up to 16,777,216.
KWVector2<double> sceneFrameSize(const QVGroup& group)
{
    double width = 0;
    double height = 0;
    if (QVScene* scene = group.getScene()) {
        width = scene->getSettings().width;
        height = scene->getSettings().height;
    } else {
        QVSceneSettings defaults;
        width = defaults.width;
        height = defaults.height;
    }
    return KWVector2<double>(static_cast<float>(width), static_cast<float>(height));
}

// Only the filmback is set, to the frame size; the aperture channels that getFilmback prefers are
// not consulted.
KWPtr<VxSimpleCamera> sceneSizeCamera(const QVGroup& group)
{
    auto camera = KWMakePtr<VxSimpleCamera>();
    camera->setFilmback(sceneFrameSize(group));
    return camera;
}

} // namespace

// --- Bounds rectangles -----------------------------------------------------------------------------

void QVGroup::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) { getOriginalBounds(&rect, state); }

// Three sources are tried in order, and the first that applies ends the search: freeze footage,
// the fixed size, then the union of the members' rectangles. The first two give a rectangle
// centred on the origin.
void QVGroup::getOriginalBounds(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    // A frozen group is the picture of its freeze footage.
    if (hasValidFreezeFootage()) {
        if (const QVFootage* footage = getFreezeFootage()) {
            KWRect<double> frozen(0, 0, -1, -1);
            // Only the size of the footage is used and its own position is dropped: 1920 by 1080
            // becomes (-960, -540, 1920, 1080).
            footage->getBounds(frozen, state, FLFrameRequest());
            *rect = KWRect<double>(-frozen.width / 2, -frozen.height / 2, frozen.width, frozen.height);
            return;
        }
    }
    if (isFixedSize2D()) {
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        // The halves are integer divisions, so the origin stays on a whole pixel: a width of 1921
        // starts at -960 and reaches 961.
        fixedSize(&w, &h);
        *rect = KWRect<double>(-static_cast<double>(w / 2), -static_cast<double>(h / 2), w, h);
        return;
    }
    // Only the size is reset. If no member contributes, the caller gets an empty rectangle whose x
    // and y are still what was passed in.
    rect->width = -1;
    rect->height = -1;
    // Members are tested and measured with this copy, which asks for local transforms, so the
    // group's own placement stays out of the result.
    QVRenderState local = state;
    local.localTransformOnly = 1;
    local.ignorePixelAspectRatio = false;
    Matrix f;
    getFlattenTransformMatrix(&f, state);
    walkMembers(_descendants, [&](QVSceneNode*, QVElement* element) {
        if (!contributing(element, local))
            return;
        KWRect<double> r(0, 0, -1, -1);
        memberProjectedBounds(*element, &r, f, local);
        uniteRect(*rect, r);
    });
}

bool QVGroup::getProjectedBounds(KWRect<double>* rect, const Matrix& t, const QVRenderState& state)
{
    if (!rect)
        return true;
    rect->width = -1;
    rect->height = -1;
    // The size alone answers only when the behaviour channel is also nonzero. With 0, which
    // parseBegin sets for older files, a fixed-size group is measured by its members like any
    // other.
    if (isFixedSize2D() && _newFixedResBehavior.getValueAsInt(kCMTimeZero) != 0) {
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        fixedSize(&w, &h);
        *rect = KWRect<double>(-static_cast<double>(w / 2), -static_cast<double>(h / 2), w, h);
        return true;
    }
    Matrix m;
    getTransformMatrix(&m, state);
    // A member's point goes through the group's transform first and then through t. Nested groups
    // repeat this step, so a member two levels down is handed t * outer * inner.
    const Matrix tm = t * m;
    walkMembers(_descendants, [&](QVSceneNode*, QVElement* element) {
        if (!contributing(element, state))
            return;
        KWRect<double> r(0, 0, -1, -1);
        memberProjectedBounds(*element, &r, tm, state);
        uniteRect(*rect, r);
    });
    return true;
}

void QVGroup::getImageBoundsWithEffectsAndCrop(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    // A precomposed group's image ends at its first effect.
    QVEffect* first = getEffects().empty() ? nullptr : getEffects().front();
    if (first && isPrecomposed(kCMTimeZero) && hasEnabledEffects())
        first->getImageBounds(rect, state);
    else
        getImageBounds(rect, state);
    // An empty rectangle is returned as it is; the clamping below would turn a width of -1 into 0.
    if (rect->isEmpty())
        return;
    if (!state.includeCropInBounds)
        return;
    auto* crop = dynamic_cast<QVChannelCrop*>(elementChannel(*this, kCropID));
    // A missing, disabled or hidden crop leaves the rectangle uncropped.
    if (!crop || !crop->isEnabled(false, true) || crop->testFlag(kQVChannelFlagHidden))
        return;
    double l = 0, r = 0, b = 0, t = 0;
    crop->getValue(state.time, l, r, b, t, 0.0);
    // Rounds to whole pixels with halves going up, so 2.5 gives 3 and -2.5 gives -2. The extra
    // 1e-7 lets a value just short of a half, such as 2.49999995, round up as the half would.
    auto round = [](double v) { return std::floor(v + 0.5 + 1e-7); };
    l = round(l);
    r = round(r);
    b = round(b);
    t = round(t);
    // The left and bottom crops move the origin, and the size shrinks by both sides. With x = -50,
    // width 100, l = 10 and r = 20 the result is x = -40 and width 70. Crops wider than the image
    // stop at a width of 0.
    rect->x += l;
    rect->y += b;
    rect->width = std::max(0.0, rect->width - (l + r));
    rect->height = std::max(0.0, rect->height - (b + t));
}

void QVGroup::getFourCornerPointsInObjectSpace(const QVRenderState& state, KWVector2<double>* bottomLeft,
                                               KWVector2<double>* bottomRight, KWVector2<double>* topRight,
                                               KWVector2<double>* topLeft)
{
    // Two states are in play: the copy, with the flag set, goes to the bounds call, while the
    // caller's own flag decides below whether the corner offsets are added.
    QVRenderState copy = state;
    copy.includeFourCornerInBounds = true;
    KWRect<double> r(0, 0, -1, -1);
    getImageBoundsWithEffectsAndCrop(&r, copy);
    // The order runs round the rectangle from bottom left through bottom right and top right to
    // top left. The folder's children and the out array are matched to it by index, so all three
    // must change together.
    KWVector2<double> corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height},
                                    {r.x, r.y + r.height}};
    if (state.includeFourCornerInBounds)
        if (auto* pin = dynamic_cast<QVChannelFolder*>(elementChannel(*this, kFourCornerID))) {
            const auto& offsets = pin->getChildren();
            for (std::size_t i = 0; i < 4 && i < offsets.size(); ++i) {
                auto* corner = dynamic_cast<QVChannelFolder*>(offsets[i]);
                // A corner without both coordinates keeps its place on the rectangle, and the
                // other corners still get their offsets.
                if (!corner || corner->getChildren().size() < 2)
                    continue;
                auto* x = dynamic_cast<QVChannel*>(corner->getChildren()[0]);
                auto* y = dynamic_cast<QVChannel*>(corner->getChildren()[1]);
                if (x && y) {
                    corners[i].x += x->getValueAsDouble(state.time);
                    corners[i].y += y->getValueAsDouble(state.time);
                }
            }
        }
    KWVector2<double>* out[4] = {bottomLeft, bottomRight, topRight, topLeft};
    // A caller may pass null for the corners it does not need.
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = corners[i];
}

// --- Boxes -----------------------------------------------------------------------------------------

void QVGroup::getLocalVolume(KWBox<double>& box, const QVRenderState& state)
{
    // A fixed size gives a flat box with no depth and replaces what the caller passed in. The
    // member path below instead unites with it, so callers should hand in a fresh box, as hitCheck
    // does. Unlike the rectangles, that path tests neither activity nor opacity.
    if (isFixedSize2D()) {
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        fixedSize(&w, &h);
        const double hw = static_cast<double>(w / 2);
        const double hh = static_cast<double>(h / 2);
        box = KWBox<double>(-hw, hw, -hh, hh, 0, 0);
        return;
    }
    if (_descendants.empty())
        return;
    QVRenderState local = state;
    local.localTransformOnly = 1;
    Matrix f;
    // The default matrix unless the group is flattened or 360, so it can be multiplied in without
    // a test.
    getFlattenTransformMatrix(&f, local);
    for (QVSceneNode* child : _descendants) {
        auto* element = dynamic_cast<QVElement*>(child);
        if (!element)
            continue;
        KWBox<double> b;
        element->getLocalVolume(b, state);
        Matrix m;
        element->getTransformMatrix(&m, local);
        // Emptiness is checked before the transform, because carrying the limits of an empty box
        // through a matrix could make them look like a real one. The member's own transform acts
        // first, then the flattening.
        if (!b.isEmpty())
            uniteBox(box, b.transformedBox(f * m));
    }
}

// Members report in document space already, so no matrix is applied here. The box grows from what
// the caller passed in, and the result is true even when nothing was added.
bool QVGroup::getDocumentSpaceBoundary(KWBox<double>& box, const QVRenderState& state)
{
    for (QVSceneNode* child : _descendants) {
        auto* element = dynamic_cast<QVElement*>(child);
        if (!element)
            continue;
        KWBox<double> b;
        element->getDocumentSpaceBoundary(b, state);
        uniteBox(box, b);
    }
    return true;
}

// --- Lights ----------------------------------------------------------------------------------------

namespace {

// Adds the renderer light of a light node at the state's time: a light that
// is off only marks the set.
void addLight(VxLightSet& set, QVLight& light, const QVRenderState& state) { set.add(light.buildVxLight(state)); }

} // namespace

// Lights held directly come before those of nested groups. The recursion runs through
// returnGroupLights, which lets each nested group refuse or mark itself before its members are
// gathered.
VxLightSet QVGroup::gatherWorldLights(const QVRenderState& state)
{
    VxLightSet set;
    for (QVSceneNode* child : _descendants)
        if (auto* light = dynamic_cast<QVLight*>(child))
            addLight(set, *light, state);
    for (QVSceneNode* child : _descendants)
        if (auto* group = dynamic_cast<QVGroup*>(child))
            set.add(group->returnGroupLights(state));
    return set;
}

VxLightSet QVGroup::returnGroupLights(const QVRenderState& state)
{
    // A group that partitions the world keeps its lights to itself, so its parent receives an
    // empty set.
    if (partitionsWorld())
        return VxLightSet();
    const bool holdsLight = std::any_of(_descendants.begin(), _descendants.end(),
                                        [](QVSceneNode* n) { return dynamic_cast<QVLight*>(n) != nullptr; });
    // An inactive group that holds a light directly hands up only the mark, and its nested groups
    // are not gathered either. The activity test is made only if such a light exists.
    if (holdsLight && !isActiveAtTime(state.time, true, true, true)) {
        VxLightSet marked;
        marked.hasDisabledLights = true;
        return marked;
    }
    return gatherWorldLights(state);
}

// Climbs to the highest group below the one that partitions the world and gathers from there. If A
// partitions and holds B, which holds C, a call on C ends with g = A and c = B. Without a
// partitioning group the climb ends at the topmost group; a group that partitions gathers from
// itself.
VxLightSet QVGroup::returnExtendaLights(const QVRenderState& state)
{
    QVGroup* g = this;
    QVGroup* c = this;
    while (!g->partitionsWorld()) {
        c = g;
        auto* owner = dynamic_cast<QVGroup*>(g->getParent());
        if (!owner)
            break;
        g = owner;
    }
    if (g->partitionsWorld() && g == this)
        c = this;
    return c->gatherWorldLights(state);
}

// --- Matrices --------------------------------------------------------------------------------------

void QVGroup::getTransformMatrix(Matrix* matrix, const QVRenderState& state)
{
    // The full product is eye * node * flatten: a member's point is flattened first, then placed
    // by the node, then locked to the camera.
    QVTransformNode::getTransformMatrix(matrix, state);
    if (shouldLockToCamera(state.fullViewRender) && state.eyeMatrixSet)
        *matrix = state.eyeMatrix * *matrix;
    if (state.applyFlattenTransform) {
        Matrix f;
        getFlattenTransformMatrix(&f, state);
        *matrix = *matrix * f;
    }
}

void QVGroup::getInvTransformMatrix(Matrix* matrix, const QVRenderState& state)
{
    // Inverting a product reverses its factors, so the eye inverse goes on the right and the
    // flatten inverse on the left, mirroring getTransformMatrix. A factor added there needs its
    // counterpart here.
    QVTransformNode::getInvTransformMatrix(matrix, state);
    if (shouldLockToCamera(state.fullViewRender) && state.eyeMatrixSet) {
        Matrix inverse;
        if (inverse.invert(state.eyeMatrix, 0))
            *matrix = *matrix * inverse;
        else
            *matrix = *matrix * state.eyeMatrix;
    }
    if (state.applyFlattenTransform) {
        Matrix g;
        getInvFlattenTransformMatrix(&g, state);
        *matrix = g * *matrix;
    }
}

KWVector2<double> QVGroup::getFilmback(const QVRenderState& state)
{
    const double w = _apertureWidth.getValueAsDouble(state.time);
    const double h = _apertureHeight.getValueAsDouble(state.time);
    // Both channels must be nonzero; if either is 0, width and height both come from the scene
    // frame, so the two sources are never mixed.
    if (w != 0 && h != 0)
        return KWVector2<double>(w, h);
    return sceneFrameSize(*this);
}

KWPtr<VxCamera> QVGroup::getProjectionCamera(const QVRenderState& state, bool force)
{
    // Null is the normal answer for a group that is neither flattened nor 360, unless the caller
    // forces a camera, so results must be tested before use.
    if (!force && !isFlattened(state) && getDimensionType() != kDimension360)
        return KWPtr<VxCamera>();
    auto camera = KWMakePtr<VxSimpleCamera>();
    camera->setFilmback(getFilmback(state));
    camera->setPixelAspectRatio(getPixelAspectRatio());
    return camera;
}

void QVGroup::getProjectionMatrix(Matrix* matrix, const QVRenderState& state, bool force)
{
    KWPtr<VxCamera> camera = getProjectionCamera(state, force);
    if (!camera) {
        *matrix = Matrix();
        return;
    }
    *matrix = camera->worldToFilmMatrix();
    const double aspect = getPixelAspectRatio();
    // Column 0 carries what x adds to each output, so scaling it stretches x before the projection
    // and leaves y and z alone.
    if (aspect != 1)
        for (int r = 0; r < 4; ++r)
            (*matrix)(r, 0) *= aspect;
}

void QVGroup::getFlattenTransformMatrix(Matrix* matrix, const QVRenderState& state)
{
    getProjectionMatrix(matrix, state, false);
    // Zeroing row 2 makes the output z equal 0 for any input, which is what lays the members on
    // one plane. A 360 group that is not flattened keeps its depth.
    if (isFlattened(state))
        for (int c = 0; c < 4; ++c)
            (*matrix)(2, c) = 0;
}

void QVGroup::getInvFlattenTransformMatrix(Matrix* matrix, const QVRenderState& state)
{
    if (!isFlattened(state)) {
        *matrix = Matrix();
        return;
    }
    // With row 2 zeroed the determinant is 0 and no ordinary inverse exists, so the planar
    // inverse, which leaves z out, is used instead.
    Matrix p = sceneSizeCamera(*this)->worldToFilmMatrix();
    for (int c = 0; c < 4; ++c)
        p(2, c) = 0;
    *matrix = p;
    matrix->planarInverseZ(p, 0);
}

// A flattened group's members are already projected by the flatten matrix, so it gets the default
// matrix in place of an eye.
void QVGroup::getEyeMatrix(Matrix* matrix, const QVRenderParams& params)
{
    if (!isFlattened(params.state))
        QVTransformNode::getEyeMatrix(matrix, params);
    else
        *matrix = Matrix();
}

// Must branch on the same test as getEyeMatrix, or the two would stop being inverses of each
// other.
void QVGroup::getInvEyeMatrix(Matrix* matrix, const QVRenderParams& params)
{
    if (!isFlattened(params.state))
        QVTransformNode::getInvEyeMatrix(matrix, params);
    else
        *matrix = Matrix();
}

// Turns a ray outside a partitioning group into one seen by its inner camera: meet the group's
// picture plane, bring that point into group space, then shoot from the camera through it. The ray
// is changed in place.
void QVGroup::invTransformRay(KWRay3<double>& ray, const QVRenderState& state)
{
    if (!partitionsWorld() || !state.applyFlattenTransform) {
        QVTransformNode::invTransformRay(ray, state);
        return;
    }
    KWPtr<VxSimpleCamera> camera = sceneSizeCamera(*this);
    const KWPlane<double> plane = camera->getPlaneAtDistance(camera->getFocalDistance());
    QVRenderState copy = state;
    // The flatten step is left out because the plane and the camera below live in the group's
    // space before projection.
    copy.applyFlattenTransform = false;
    Matrix m;
    getTransformMatrix(&m, copy);
    KWPlane<double> carried = plane;
    // A zero direction tells the caller that there is no ray to follow; the origin is left as it
    // was. The same answer is given when the ray misses the plane.
    if (!transformPlane(m, plane, carried)) {
        ray.direction = KWVector3<double>(0, 0, 0);
        return;
    }
    KWVector3<double> q;
    if (!KWIntersectRayWithPlane(ray, carried, q)) {
        ray.direction = KWVector3<double>(0, 0, 0);
        return;
    }
    if (!m.invert(m, 0)) {
        Matrix planar;
        if (planar.planarInverseZ(m, 0)) {
            // Rows and columns 0, 1 and 3 of the planar inverse; z passes as 0.
            m = planar;
        } else {
            std::cout << "invert and inverse2D failed" << std::endl;
        }
    }
    const KWVector3<double> local = m.transform(q);
    const KWRay3<double> through = camera->ray(local);
    ray.origin = through.origin;
    ray.direction = through.direction;
}

// --- Hit check -------------------------------------------------------------------------------------

QVSceneNode* QVGroup::hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                               KWVector3<double>& hitPoint, std::uint32_t flags)
{
    // Three flag bits steer the pick: 0x4 passes over a selected group, 0x2 passes over an
    // inactive one, and 0x1 allows the members to be tried.
    if ((flags & 0x4) && isSelected())
        return nullptr;
    if ((flags & 0x2) && !isActiveAtTime(state.time, true, true, true))
        return nullptr;
    // Looking through the group itself, its members are what the pointer
    // picks, selected or not.
    const auto* nodeCamera = dynamic_cast<const QVNodeCamera*>(camera);
    const bool ownCamera = nodeCamera && nodeCamera->getNode() == this;
    // A selected group is picked as a whole by its box, and a miss ends the search without trying
    // the members.
    if (!ownCamera && isSelected()) {
        KWBox<double> box;
        getLocalVolume(box, state);
        const KWRay3<double> ray = computeRay(KWVector3<double>(point.x, point.y, 0), camera, state, nullptr);
        if (KWRayIntersectsBox(ray, box, hitPoint))
            return this;
        return nullptr;
    }
    if (!(flags & 0x1) || _descendants.empty())
        return nullptr;
    switch (getDimensionType()) {
    // Members are asked in list order and the first hit wins.
    case kDimension2D:
        for (QVSceneNode* child : _descendants)
            if (child)
                if (QVSceneNode* hit = child->hitCheck(point, state, camera, hitPoint, flags))
                    return hit;
        return nullptr;
    case kDimension3D: {
        // The member nearest to the camera.
        const std::vector<QVSceneNode*> members(_descendants.begin(), _descendants.end());
        return QVScene::hitCheckDepthOrdered(point, state, camera, hitPoint, flags, members);
    }
    default: return nullptr;
    }
}

