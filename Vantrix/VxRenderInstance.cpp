/*
 * Turns a renderer's scene into a Nimbrel node graph for one pull. getNimbrel takes over the
 * agent's parameters, makes the shadow maps, then has collect walk the scene and gives the
 * resulting drawers to a compositor. The walk copies a VxCollectState down the tree with matrices,
 * clip planes and opacity, while results come back up through planarSlot or groupDrawer. A shadow
 * pass runs the same walk with the light's camera, first to list casters and then once per caster.
 * The matrices that collect stores are members, so collectGeode and getShadowMap depend on it
 * having run.
 */
#include <Vantrix/VxRenderInstance.h>

#include <Vantrix/ShadowUtility.h>
#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxCompositor.h>
#include <Vantrix/VxDepthSorter.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxGroupDrawer.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxDepthBlur.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxSoftShadow.h>
#include <Vantrix/VxPlanarGroup.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxPolygonInstance.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWQuat.h>

#include <nimbrel/core/NBLogger.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBKeptResult.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBTransform.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <unordered_set>
#include <deque>
#include <string_view>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// Made on first use, which C++ guards against races. It is shared by the whole process, so the log
// blocks of renders on different threads do not mix line by line.
std::mutex& consoleLock()
{
    static std::mutex lock;
    return lock;
}

// The plane as (n, -n.p): its dot product with (x, y, z, 1) is zero on the plane and positive on
// the side the normal points to. Normal (0, 0, 1) through (0, 0, 5) gives (0, 0, 1, -5).
KWVector4<double> planeEquation(const KWPlane<double>& p)
{
    return KWVector4<double>(p.normal.x, p.normal.y, p.normal.z, -p.normal.dot(p.point));
}

// The row vector v times m.
KWVector4<double> rowTimes(const KWVector4<double>& v, const Matrix& m)
{
    // Serves to move plane equations: since (v m) q equals v (m q), the result is the plane v as
    // seen in the space that m maps from.
    KWVector4<double> out;
    for (int c = 0; c < 4; ++c)
        out[c] = v.x * m[0][c] + v.y * m[1][c] + v.z * m[2][c] + v.w * m[3][c];
    return out;
}

} // namespace

// Not a plain copy: parent is pointed at the state copied from, which links a child to its
// ancestors. The source must therefore outlive the copy, as it does when both sit on the stack of
// the recursion.
VxCollectState::VxCollectState(const VxCollectState& other)
    : groupDrawer(other.groupDrawer), planarSlot(other.planarSlot), localToWorld(other.localToWorld),
      localToEye(other.localToEye), localToFilm(other.localToFilm), opacity(other.opacity), flip(other.flip),
      clipPlanes(other.clipPlanes), parent(&other), projectedGroup(other.projectedGroup),
      localToGroup(other.localToGroup), mirroredInGroup(other.mirroredInGroup)
{
}

VxRenderInstance::VxRenderInstance(VxRenderer* r, const KWColorSpaceHandle& space)
    : renderer(r), params(space)
{
    // A null renderer is accepted here. getNimbrel reads the flag again, so a change made after
    // construction still counts.
    inReflection = r && r->reflectionPass;
}

VxRenderInstance::VxRenderInstance(VxRenderer* r, const KWColorSpaceHandle& space, float gamma)
    : renderer(r), params(space, gamma)
{
    inReflection = r && r->reflectionPass;
}

VxRenderInstance::~VxRenderInstance() = default;

// The renderer's own camera wins unless it has none or an override is in force. The camera of the
// parameters may be null, so callers have to test the result.
VxCamera* VxRenderInstance::getCamera()
{
    VxCamera* own = renderer ? renderer->getCamera().get() : nullptr;
    if (!own || overrideRenderCamera())
        return params.camera;
    return own;
}

// Both sides have to agree: the parameters ask for the override and the renderer allows it.
bool VxRenderInstance::overrideRenderCamera()
{
    return params.overrideRenderCamera && renderer && renderer->allowCameraOverride;
}

// When the parameters give no root, the result refers to a buffer of this thread that the next
// such call overwrites. Copy the matrix to keep it, as collect does; the renderer must not be null
// in that case.
const Matrix& VxRenderInstance::getRootTransform()
{
    static thread_local Matrix copy;
    if (params.rootTransform)
        return *params.rootTransform;
    copy = renderer->getRootTransform();
    return copy;
}

// A world source in the parameters goes before the renderer, even when its scene is null.
VxSceneObject* VxRenderInstance::getWorld()
{
    if (params.worldSource)
        return params.worldSource->getScene().get();
    return renderer ? renderer->getScene().get() : nullptr;
}

void VxRenderInstance::setRenderParameters(const VxRenderParameters& p)
{
    const KWColorSpaceHandle space = p.colorSpace;
    const float gamma = p.blendingGamma;
    params = p;
    params.colorSpace = space;
    params.blendingGamma = gamma;
    VxCamera* own = renderer->getCamera().get();
    // Without an override that is both asked for and allowed, a renderer with its own camera also
    // shows its own world, so the root transform and filters handed in from outside no longer
    // apply.
    if (own && (!p.overrideRenderCamera || !renderer->allowCameraOverride)) {
        params.camera = own;
        params.worldSource = renderer;
        params.rootTransform = nullptr;
        params.filters.clear();
    }
    // A reflection pass uses up one level of the budget, leaves out the renderer's omitted objects
    // and takes its root from the renderer, even where an override was granted above.
    if (renderer->reflectionPass) {
        params.reflectionBudget -= 1;
        params.omitted = &renderer->omitted;
        // Static because params stores just a pointer, which has to stay valid after this method
        // returns; per thread so that parallel renders do not overwrite each other.
        static thread_local Matrix root;
        root = renderer->getRootTransform();
        params.rootTransform = &root;
    }
    // Comes after the clear above, so the renderer's own filters are present in both cases, behind
    // inherited ones if those were kept. collectGeode wraps them in this order.
    params.filters.append(renderer->filters);
}

// Does not take the console lock itself: buildNimbrelGraph already holds it around the call, and a
// std::mutex must not be locked twice by one thread.
bool VxRenderInstance::maybePrintLog()
{
    if (!params.technology.getLogVantrix())
        return false;
    std::ostringstream out;
    renderer->print(out, 0);
    std::fprintf(stderr, "%s\n", out.str().c_str());
    std::fflush(stderr);
    return true;
}

namespace {

// Prints depth first, two spaces of indent per level. The visited list is what keeps a node with
// several users from having its inputs printed again.
void printNode(NBRenderer* renderer, NBNode* node, int index, int depth, std::vector<const NBNode*>& visited)
{
    const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    // Without a renderer the DOD is printed as four zeros.
    const NBRect dod = renderer ? renderer->GetDOD(node) : NBRect{};
    const std::string& label = node->GetLabel();
    char line[512];
    std::snprintf(line, sizeof line, "%d: %p = %s: DOD [%d %d %d %d]\n", index, static_cast<const void*>(node),
                  label.empty() ? node->GetClassName() : label.c_str(), dod.x0, dod.y0, dod.x1, dod.y1);
    std::string text = pad + line;
    // Looked up before the node is added to the list, or it would find itself and no inputs would
    // be printed.
    const bool seen = std::find(visited.begin(), visited.end(), node) != visited.end();
    visited.push_back(node);
    if (seen) {
        // Shared subgraphs are printed once.
        text += pad + "  ...\n";
        std::fputs(text.c_str(), stderr);
        return;
    }
    if (auto* xform = dynamic_cast<NBXForm*>(node)) {
        double m[16];
        xform->GetTransform().GetMatrixd(m);
        for (int k = 0; k < 4; ++k) {
            // Steps of four through the array: the first line shows elements 0, 4, 8 and 12, so an
            // array stored by columns is printed row by row.
            std::snprintf(line, sizeof line, "    [%lf %lf %lf %lf]\n", m[k], m[k + 4], m[k + 8], m[k + 12]);
            text += pad + line;
        }
    }
    // Written before the recursion, so a node stands above its inputs.
    std::fputs(text.c_str(), stderr);
    for (int i = 0; i < node->GetNumInputs(); ++i)
        if (NBNode* input = node->GetInput(i))
            printNode(renderer, input, i, depth + 1, visited);
}

} // namespace

void VxRenderInstance::printNimbrelGraph(NBRenderer* renderer, NBNode* node)
{
    if (!node)
        return;
    // A fresh list per call: sharing is detected within one graph, not between calls.
    std::vector<const NBNode*> visited;
    printNode(renderer, node, 0, 0, visited);
    std::fflush(stderr);
}

// The object's transform with rotation taken out so that it faces the camera, its position kept.
// Mode 0 changes nothing, mode 1 removes the rotation of the parents and the object, mode 2 that
// of the parents alone.
Matrix VxRenderInstance::facingTransform(const VxSceneObject& object, const VxCollectState& parent)
{
    Matrix M = object.transform;
    const int mode = object.cameraFacing;
    if (mode == 0)
        return M;
    // The rotation to undo: everything above the object as the eye sees it
    // (modes 3 and above: none), and for mode 1 the object's own as well.
    Matrix R = mode >= 3 ? Matrix() : parent.localToEye;
    // Orthonormal axes carry no scale, so undoing them turns the object without changing its size.
    R.orthoNormalize();
    Matrix inverse;
    // With no inverse there is nothing to undo the rotation with, and the object keeps its plain
    // transform.
    if (!inverse.planarInverseW(R, 0.0))
        return M;
    // The product becomes inverse(R) * inverse(own) * M. The object's own rotation is undone next
    // to M, and inverse(R) later cancels against the parent's localToEye when collect3D multiplies
    // that in front.
    if (mode == 1) {
        Matrix own = object.transform;
        own.orthoNormalize();
        Matrix ownInverse;
        if (ownInverse.planarInverseW(own, 0.0))
            inverse = inverse * ownInverse;
    }
    // The inverse may turn the object but not move it; the position is put back from t below.
    for (int r = 0; r < 3; ++r)
        inverse[r][3] = 0.0;
    const double t[3] = {M[0][3], M[1][3], M[2][3]};
    for (int r = 0; r < 3; ++r)
        M[r][3] = 0.0;
    M = inverse * M;
    // The last column is zero above this element, so the move restores it: with t[0] = 6 and w = 2
    // it shifts by 3, and M[0][3] becomes 3 * 2 = 6 again. A w near zero would blow up the
    // division, so the move is then skipped.
    const double w = M[3][3];
    if (w <= -1e-7 || w >= 1e-7) {
        Matrix move;
        for (int r = 0; r < 3; ++r)
            move[r][3] = t[r] / w;
        M = move * M;
    }
    return M;
}

// The order matters: the parameters decide which camera buildShadowMaps sees, and the maps must
// exist before the graph is built because addLightsAndDOF hands them to the light filters.
NBRef<NBNode> VxRenderInstance::getNimbrel(VxAgent& agent)
{
    inReflection = renderer && renderer->reflectionPass;
    imageToDocument = agent.getImageToDocumentTransform();
    const Matrix& P = *agent.pixelTransform;
    // Squared lengths of the rows that give pixel x and y. If either is zero the picture collapses
    // to a line or a point, and null is returned before any work is done.
    const double row0 = P[0][0] * P[0][0] + P[0][1] * P[0][1] + P[0][2] * P[0][2] + P[0][3] * P[0][3];
    const double row1 = P[1][0] * P[1][0] + P[1][1] * P[1][1] + P[1][2] * P[1][2] + P[1][3] * P[1][3];
    if ((row0 > -1e-7 && row0 < 1e-7) || (row1 > -1e-7 && row1 < 1e-7))
        return nullptr;
    // Assigned afresh on each pull, since buildNimbrelGraph may add the agent's planes to this
    // set.
    clipPlanes = renderer->clipPlanes;
    if (agent.renderParameters)
        setRenderParameters(*agent.renderParameters);
    // This changes the caller's agent, not a copy.
    agent.imageSpace = VxImageSource::kImageSpaceObject;
    // The renderer's maps stand unless buildShadowMaps finds lights and starts a set of its own. A
    // shadow pass leaves the member as it is.
    if (!shadowPass)
        shadowMaps = renderer->getShadowMaps();
    buildShadowMaps(agent);
    NBRef<NBNode> node = buildNimbrelGraph(agent);
    cleanupShadowMaps();
    return node;
}

NBRef<NBNode> VxRenderInstance::buildNimbrelGraph(VxAgent& agent)
{
    pixelTransform = *agent.pixelTransform;
    // A width and height of -1 mean that no region is given. A separate input region replaces
    // either choice.
    roi = agent.haveROI() ? agent.getROI() : KWRect<int>(0, 0, -1, -1);
    if (agent.inputROISet)
        roi = agent.inputROI;
    nbRenderer = agent.getNimbrelRenderer();
    clipPlanes2D = agent.clipPlanes;
    if (!renderer->getCamera() && agent.worldClipPlanes)
        clipPlanes.add(*agent.worldClipPlanes);
    if (params.technology.getLogVantrix()) {
        std::lock_guard<std::mutex> lock(consoleLock());
        std::fputs("----- VxRenderer::getNimbrel: scene graph -----\n", stderr);
        maybePrintLog();
    }
    VxCompositor compositor;
    compositor.setBackground(renderer->getBackground().get());
    compositor.setBlendBackground(renderer->getBlendBackground());
    compositor.setRootDrawer(collect());
    // The copy lets the compositor see this instance's adjusted params while the caller's agent
    // keeps pointing at its own.
    VxAgent copy(agent);
    copy.renderParameters = &params;
    NBRef<NBNode> node = compositor.getNimbrel(copy);
    if (params.technology.getLogVantrix() && node) {
        // The lock was released while the compositor worked, so another thread's log may stand
        // between the scene block and this one.
        std::lock_guard<std::mutex> lock(consoleLock());
        std::fputs("----- VxRenderer::getNimbrel: begin Nimbrel graph -----\n", stderr);
        printNimbrelGraph(nbRenderer, node.get());
        std::fputs("----- VxRenderer::getNimbrel: end Nimbrel graph -----\n", stderr);
    }
    return node;
}

// Prepares the member matrices and the root state, then walks the scene. The result is never null:
// without a camera the caller gets an empty drawer.
VxGroupDrawer* VxRenderInstance::collect()
{
    // With the z column cleared, pixel positions no longer depend on film depth.
    for (int r = 0; r < 4; ++r)
        pixelTransform[r][2] = 0.0;
    VxCollectState root;
    auto* rootDrawer = new VxGroupDrawer();
    add(rootDrawer);
    root.groupDrawer = rootDrawer;

    VxCamera* camera = getCamera();
    if (!camera) {
        std::fputs("VxRenderer: no camera, so nothing is rendered.\n", stderr);
        return rootDrawer;
    }
    // Products apply right to left: world to eye, eye to film, film to pixel. collectGeode,
    // collectGroup and getShadowMap read these members later.
    worldToEye = camera->worldToLocalMatrix();
    worldToFilm = camera->localToFilmMatrix() * worldToEye;
    eyeToPixel = pixelTransform * camera->localToFilmMatrix();
    worldToPixel = pixelTransform * worldToFilm;
    const Matrix rootTransform = getRootTransform();
    // A negative determinant means that the root turns left-handed into right-handed, as a mirror
    // does.
    mirrored = rootTransform.determinant() < 0.0;
    root.localToWorld = rootTransform;
    root.localToEye = worldToEye * rootTransform;
    root.localToFilm = worldToFilm * rootTransform;

    // The near and far planes join the set before the transform call below, which carries them
    // into the space of the root.
    KWPlane<double> plane;
    if (camera->getNearClip(&plane))
        root.clipPlanes.add(planeEquation(plane), 0);
    if (renderer->clipFar && camera->getFarClip(&plane))
        root.clipPlanes.add(planeEquation(plane), 0);
    if (clipPlanes2D.count() > 0) {
        // Clearing the depth row makes a 2D plane cut by film position alone: rowTimes then
        // multiplies the plane's z by zero.
        Matrix flat = root.localToFilm;
        for (int c = 0; c < 4; ++c)
            flat[2][c] = 0.0;
        for (int i = 0; i < clipPlanes2D.count(); ++i)
            root.clipPlanes.add(rowTimes(clipPlanes2D.plane(i), flat), clipPlanes2D.kind(i));
    }
    transform(rootTransform, root.clipPlanes);
    if (VxSceneObject* world = renderer->getScene().get())
        collect3D(world, root);
    return rootDrawer;
}

// Visits one object and, depending on its type, what lies below it. Returning early drops the
// whole subtree, which happens for omitted objects, for those hidden in this kind of pass and for
// transforms that give no valid plane transform.
void VxRenderInstance::collect3D(VxSceneObject* object, const VxCollectState& parent)
{
    if (!object || params.shouldOmit(object))
        return;
    // Two independent flags, so an object can show in a mirror and not in the direct view, or the
    // other way round.
    if (renderer->reflectionPass ? !object->doesReflect : !object->visibleOutsideReflection)
        return;
    const Matrix M = facingTransform(*object, parent);
    VxCollectState child(parent);
    // M is multiplied on the right, so it applies to a point before everything the parents add.
    child.localToWorld = child.localToWorld * M;
    child.localToFilm = child.localToFilm * M;
    child.localToEye = child.localToEye * M;
    child.localToGroup = child.localToGroup * M;
    const VxPlaneTransform planeTransform(M, true);
    if (!planeTransform.isValid())
        return;
    // Opacities multiply down the tree: 0.5 inside 0.5 gives 0.25.
    child.opacity = parent.opacity * object->opacity;
    // Two flips cancel out: a flipped object under a flipped parent ends up unflipped.
    child.flip = object->flipped != parent.flip;
    transform(M, child.clipPlanes);

    if (auto* geode = dynamic_cast<VxGeode*>(object)) {
        collectGeode(geode, child);
    } else if (auto* equirect = dynamic_cast<Vx3DGroupForEquirect*>(object)) {
        collectEquirectGroup(equirect, parent);
    } else if (auto* group = dynamic_cast<VxGroup*>(object)) {
        collectGroup(group, parent, child);
    }
    // The set left in the slot has its planes in the object's space. They are moved into the
    // parent's space, where they are compared with those of the siblings.
    if (parent.planarSlot && *parent.planarSlot)
        (*parent.planarSlot)->transform(planeTransform);
}

// Children are ordered in one of two ways: by composite order straight into a drawer, or by depth,
// for which they come back as planar sets. A projecting group additionally flattens its children
// onto its own plane, so they cannot mix in depth with objects outside.
void VxRenderInstance::collectGroup(VxGroup* group, const VxCollectState& P, VxCollectState& C)
{
    const int n = group->numChildren();
    // A shadow pass sees a projecting group's members where they stand.
    const bool projected = !shadowPass && group->project();
    const bool layered = projected || (group->layerOrder() && !P.groupDrawer);
    // Saved because a projecting group replaces localToFilm below, while the group's own plane
    // still needs the depth it has in the outer view.
    const Matrix filmBefore = C.localToFilm;
    if (projected) {
        const Matrix V = group->viewProjectionTransform();
        // An identity without its depth row: after V has projected the children, F lays them on z
        // = 0 of the group.
        Matrix F;
        for (int c = 0; c < 4; ++c)
            F[2][c] = 0.0;
        const Matrix FV = F * V;
        C.localToWorld = C.localToWorld * FV;
        transform(FV, C.clipPlanes);
        // These two planes keep projected depths from 0 to w, written as z >= 0 and w - z >= 0.
        // rowTimes expresses them in the children's space, where the other planes already are.
        C.clipPlanes.add(rowTimes(KWVector4<double>(0, 0, 1, 0), V), 0);
        C.clipPlanes.add(rowTimes(KWVector4<double>(0, 0, -1, 1), V), 0);
        // From here on the children see the group's projection as their film and an identity eye
        // space, so sorting among them follows the group's view and not the camera.
        C.localToFilm = V;
        C.localToEye = Matrix();
        C.projectedGroup = group;
        C.localToGroup = Matrix();
        if (renderer->reflectionPass && renderer->reflectedGroup == group) {
            // The mirror of a layer inside this group, in the group's own
            // space: keep what lies behind the mirror, then reflect.
            const Matrix& R = renderer->groupReflection;
            // Added before the transform by R, which then carries it into the reflected space
            // together with the other planes.
            C.clipPlanes.add(renderer->groupClipPlane, 0);
            C.localToWorld = C.localToWorld * R;
            C.localToFilm = C.localToFilm * R;
            C.localToGroup = R;
            transform(R, C.clipPlanes);
            // Toggled rather than set, because a mirror inside a mirror restores the original
            // handedness.
            C.mirroredInGroup = !C.mirroredInGroup;
        }
    }
    // The starting value is -1 everywhere and so keeps nothing; it stays if the plane cannot be
    // carried into pixels.
    KWVector4<double> groupPlane(0, 0, 0, -1);
    if (layered || (!P.planarSlot && group->layerOrder())) {
        // Takes x, y and w from the pixel mapping but depth from the outer film, the same mixed
        // space in which collectGeode states the planes of polygons.
        Matrix m = worldToPixel * C.localToWorld;
        for (int c = 0; c < 4; ++c)
            m[2][c] = filmBefore[2][c];
        VxPlaneTransform t(m, true);
        KWVector4<double> out;
        if (t(KWVector4<double>(0, 0, 1, 0), out))
            groupPlane = out;
    }
    if (group->layerOrder()) {
        // Children go straight into the drawer in their composite order, so no sets are wanted
        // from them.
        C.planarSlot = nullptr;
        VxGroupDrawer* made = nullptr;
        // A drawer inherited from the parent is used as it is, which keeps nested layer-ordered
        // groups in one sequence.
        if (!C.groupDrawer) {
            // A group whose plane keeps nothing (its plane could not be
            // carried into pixels) draws nothing.
            if (KWPlaneType(groupPlane) == kKWPlaneKeepsNone)
                return;
            made = new VxGroupDrawer();
            add(made);
            made->setPlane(groupPlane);
            made->setSceneObject(group);
            C.groupDrawer = made;
        }
        // Sorting works on a list of its own, which leaves the order of the group's children
        // untouched.
        std::vector<VxSceneObject*> children;
        for (int i = 0; i < n; ++i)
            children.push_back(group->child(i).get());
        // Stable: equal composite orders keep the group's order, so renders repeat.
        std::stable_sort(children.begin(), children.end(), [](VxSceneObject* a, VxSceneObject* b) {
            return a->compositeOrder < b->compositeOrder;
        });
        for (VxSceneObject* c : children)
            collect3D(c, C);
        // Only a drawer made here that holds something is reported. A depth-sorting parent then
        // treats the whole group as one flat item on its z = 0 plane.
        if (made && P.planarSlot && made->size() > 0)
            *P.planarSlot = new VxPlanarGroupSet(KWVector4<double>(0, 0, 1, 0), made);
        return;
    }
    VxPlanarGroupHerd herd;
    for (int i = 0; i < n; ++i) {
        VxPlanarGroupSet* slot = nullptr;
        // With no drawer at hand, a geode reports through the slot instead of being added at once
        // in unsorted order. The slot is new for each child and stays null if the child yields
        // nothing.
        C.groupDrawer = nullptr;
        C.planarSlot = &slot;
        collect3D(group->child(i).get(), C);
        if (slot)
            herd.add(slot);
    }
    VxPlanarGroupSet* set = herd.count() > 0 ? herd.condense() : nullptr;
    if (!set)
        return;
    // Sorting is left to an ancestor as long as there is a slot to report to, so that objects of
    // nested groups can interleave by depth. A projecting group has to sort here, since its depths
    // mean nothing outside.
    if (!projected && P.planarSlot) {
        *P.planarSlot = set;
        return;
    }
    VxDepthSorter sorter;
    sorter.makeSeams = params.do3DIntersectionAntialiasing;
    sorter.collector = this;
    KWPtrArray<VxDrawer> others;
    // Splits the set in two: what the sorter can order goes into its input, the rest into others,
    // which are added behind the sorted output.
    set->gatherDrawers(sorter.input, others, this);
    // The set was not passed up, so it is released here. It is no longer needed once its drawers
    // are in the two lists.
    delete set;
    sorter.sort();
    VxGroupDrawer* target = P.groupDrawer;
    bool made = false;
    // With no drawer from the parent the group makes one, and if there is a slot it reports the
    // sorted result as one item on the group's plane.
    if (!target) {
        target = new VxGroupDrawer();
        add(target);
        target->setSceneObject(group);
        made = true;
    }
    target->prepareToAdd(sorter.output.count() + others.count());
    target->add(sorter.output);
    target->add(others);
    if (made) {
        target->setPlane(groupPlane);
        if (P.planarSlot)
            *P.planarSlot = new VxPlanarGroupSet(group->plane(), target);
    }
}

// Builds the polygon instance for one geode: the texture as colour, then filters, lights and blur,
// then the clipped outline with its depth plane. The instance belongs to this method until add, so
// earlier exits delete it.
void VxRenderInstance::collectGeode(VxGeode* geode, const VxCollectState& S)
{
    // Asked before the opacity test because in a listing pass this call also records the geode as
    // a caster.
    if (!renderGeode(geode))
        return;
    // At zero opacity a geode is dropped, except for stencil blend modes, which still have to
    // reach the compositor.
    if (S.opacity == 0.0 && !VxCompositor::isStencil(static_cast<KWBlendMode>(geode->blendMode())))
        return;
    KWPtr<VxImageSource> texture = geode->texture();
    if (!texture)
        return;
    auto* instance = new VxPolygonInstance(this);
    instance->index = nextIndex++;
    instance->setGeode(geode);
    instance->setMatrices(S.localToWorld, S.localToEye);
    instance->setGroupSpace(S.projectedGroup, S.localToGroup, S.mirroredInGroup);
    instance->setOpacity(S.opacity);
    // For a geode reached through collect3D, S.flip already includes its own flag, so this is true
    // just for a flipped geode under an unflipped parent.
    instance->setFlip(geode->flipped && S.flip);
    const int space = texture->imageSpace();
    instance->setCoordinateSpace(space == 0 ? 1 : space);
    // Set before addLightsAndDOF, which appends lights and blur to this same list, behind the
    // geode's own filters.
    instance->setFilters(geode->filters());
    instance->setColor(texture.get());
    addLightsAndDOF(instance);
    if (!shadowPass)
        instance->addReflectionFilter();
    else
        noteCasterGeode(*geode, S);
    bool ok = false;
    try {
        // Every geode gets a copy of each outer filter of its own (one filter
        // object wired to several geodes would read whichever came last),
        // put over the layer's colour source, which it becomes: the outer
        // filters see the layer's image before its own filters and lights.
        for (int i = 0; i < params.filters.length(); ++i) {
            const VxImageFilter* f = params.filters[i];
            // A texture in image space 2 takes only those outer filters that declare themselves
            // usable in film space.
            if (!f || (space == 2 && !f->applyInFilmSpace()))
                continue;
            KWPtr<VxImageSource> copy = f->clone();
            auto* filter = dynamic_cast<VxImageFilter*>(copy.get());
            if (!filter)
                KW_THROW(KWException, "clone failed (sorry, Dolly)");
            // Each copy reads the colour set so far and then replaces it: with filters A and B the
            // colour ends up as B over A over the texture.
            filter->setInput(instance->getColor());
            instance->setColor(filter);
        }
        ok = instance->makeNode(S.clipPlanes);
    } catch (...) {
        delete instance;
        throw;
    }
    if (!ok) {
        // The negative size marks the caster as empty, and getShadowMap then does not keep a map
        // for it.
        casterDOD = KWRect<double>(0, 0, -1, -1);
        delete instance;
        return;
    }
    // The outline in pixel-depth space: x and y in pixels, z the film depth.
    Matrix depth;
    for (int c = 0; c < 4; ++c)
        depth[2][c] = S.localToFilm[2][c];
    Matrix pixelToObject;
    const Matrix objectToPixel = pixelTransform * worldToFilm * S.localToWorld;
    // Inverts the mapping on the object's z = 0 plane, so a pixel leads back to its point there.
    // Times the depth row, this gives film depth as a linear function of pixel x and y.
    if (pixelToObject.planarInverseZ(objectToPixel, 0.0)) {
        const Matrix row = depth * pixelToObject;
        const double a = row[2][0], b = row[2][1], d = row[2][3];
        for (int i = 0; i < instance->size(); ++i) {
            KWVector3<double>& p = instance->pos()[i];
            // With a = 0.01, b = 0 and d = 0.5, a corner at pixel x = 20 gets depth 0.7.
            p.z = a * p.x + b * p.y + d;
        }
        // The plane z = a x + b y + d, facing towards smaller depths.
        KWPlane<double> plane;
        // If the equation cannot be turned into a plane, computePlane is used instead.
        if (plane.setImplicit(KWVector4<double>(a, b, -1.0, d)))
            static_cast<VxPolygon*>(instance)->setPlane(plane);
        else
            instance->computePlane();
    }
    if (shadowPass && geode->needsShadowMap()) {
        NBRef<NBNode> node = instance->getNimbrelNode();
        if (node && nbRenderer) {
            const NBRect d = nbRenderer->GetDOD(node.get());
            // The edges become a corner and a size, so x0 = 10 and x1 = 50 give a width of 40. The
            // cast comes before the subtraction because the difference of two extreme edges may
            // not fit an int.
            casterDOD = NBRectIsNull(d) ? KWRect<double>(0, 0, -1, -1)
                                        : KWRect<double>(d.x0, d.y0, static_cast<double>(d.x1) - d.x0,
                                                         static_cast<double>(d.y1) - d.y0);
        }
    }
    add(instance);
    // Children of a layer-ordered group arrive with a drawer, those of a depth-sorted one with a
    // slot.
    if (S.groupDrawer)
        S.groupDrawer->add(instance);
    if (S.planarSlot)
        *S.planarSlot = new VxPlanarGroupSet(instance->getPlane(), instance);
}

// Appends lights, then depth blur, to the instance's filters. In a shadow pass it appends nothing
// and instead stores the caster data that getShadowMap returns.
void VxRenderInstance::addLightsAndDOF(VxPolygonInstance* instance)
{
    VxGeode* geode = instance ? instance->getGeode() : nullptr;
    if (!geode)
        return;
    const KWPtr<VxImageSource> texture = geode->texture();
    if (!shadowPass && geode->needsLights()) {
        const KWPtr<VxLightFilter>& own = geode->getLightFilter();
        if (own && !own->lights.empty()) {
            // Works on a copy because the root transform and the maps belong to this render, while
            // the geode's filter is shared with others.
            KWPtr<VxLightFilter> lit(new VxLightFilter(*own));
            lit->rootTransform = getRootTransform();
            if (shadowMaps)
                lit->setShadowMaps(*shadowMaps);
            instance->getFilters().append(lit.get());
        }
    }
    if (!shadowPass) {
        VxCamera* camera = getCamera();
        const bool dof = camera && camera->getApplyDOF() && geode->blurWithDepthOfField;
        // No blur is added where the texture does its own or where the object lies squarely in the
        // plane of focus.
        if (dof && !(texture && texture->handlesDepthOfField()) && !isObjectInFocus(instance->getLocalToWorld())) {
            KWPtr<VxDepthBlur> blur(new VxDepthBlur());
            blur->setImageSpace(VxImageSource::kImageSpaceFilm);
            blur->uniformDepth = geode->uniformDepthBlur;
            blur->setLocalRect(geode->shadowBounds);
            instance->getFilters().append(blur.get());
            instance->setDefocusIntersections(params.getRenderingTechnology().getDefocusIntersections());
        }
    }
    if (shadowPass) {
        if (const KWPtr<VxLightFilter>& own = geode->getLightFilter()) {
            VxLightFilter copy(*own);
            copy.rootTransform = getRootTransform();
            // These values have to be stored before setShadowInfoForGeode runs, because it lets
            // the texture adjust the polygon and the rectangle and then measures depth with the
            // result.
            casterPolygon = copy.getPolygon();
            casterRect = own->material.bounds;
            casterFlag = own->material.filterCastShadows;
        }
        setShadowInfoForGeode(geode);
    }
}

// The children move into the scene of the group's own renderer, and the group itself is drawn as a
// single geode.
void VxRenderInstance::collectEquirectGroup(Vx3DGroupForEquirect* group, const VxCollectState& S)
{
    if (group->numChildren() == 0)
        return;
    const KWPtr<VxRenderer>& six = group->getRenderer();
    auto* world = six ? dynamic_cast<VxGroup*>(six->getScene().get()) : nullptr;
    if (world) {
        // The renderer's scene holds the group's children once, however
        // often the group is collected (a shadow pass and the main pass, or
        // the next pull of the same world, collect it again).
        while (world->numChildren() > 0)
            world->removeChild(world->numChildren() - 1);
        for (int i = 0; i < group->numChildren(); ++i)
            world->addChild(group->child(i));
    }
    if (VxGeode* geode = group->getGeode().get()) {
        // This geode is not visited through collect3D, so its own transform has to be multiplied
        // in here.
        VxCollectState state(S);
        state.localToWorld = state.localToWorld * geode->transform;
        state.localToEye = state.localToEye * geode->transform;
        state.localToFilm = state.localToFilm * geode->transform;
        collectGeode(geode, state);
    }
}

// Without an object the walk starts at the world, and the result is 0 if there is none. The same
// set of hashes goes through the whole walk, so sources can tell what has been counted.
uint64_t VxRenderInstance::estimateRenderMemory(std::set<KWHash128>& hashes, VxSceneObject* object)
{
    if (!object)
        object = getWorld();
    if (auto* geode = dynamic_cast<VxGeode*>(object)) {
        KWPtr<VxImageSource> texture = geode->texture();
        if (!texture)
            return 0;
        if (geode->numFilters() > 0) {
            // The estimate is asked of the last filter of the chain, after the texture has been
            // connected as the chain's input.
            VxImageFilterChain chain(geode->filters());
            chain.setInput(texture.get());
            return chain.getTail()->estimateRenderMemory(hashes);
        }
        return texture->estimateRenderMemory(hashes);
    }
    if (auto* group = dynamic_cast<VxGroup*>(object)) {
        uint64_t sum = 0;
        for (int i = 0; i < group->numChildren(); ++i)
            sum += estimateRenderMemory(hashes, group->child(i).get());
        return sum;
    }
    return 0;
}

// ---- Shadow passes ----

void VxRenderInstance::buildShadowMaps(VxAgent& agent)
{
    // The shadowPass test ends the recursion: a pass that draws a map must not start making maps
    // of its own.
    if (shadowPass || !renderer || renderer->getLightSet().lights.empty())
        return;
    shadowMaps = KWPtr<ShadowMaps>(new ShadowMaps());
    // The renderer's lights are its configuration: each pass works on a copy.
    const std::vector<VxLight> lights = renderer->getLightSet().lights;
    for (const VxLight& light : lights)
        buildLightShadowMaps(light, agent);
}

void VxRenderInstance::buildLightShadowMaps(const VxLight& light, VxAgent& agent)
{
    VxCamera* main = getCamera();
    // Without a camera the render itself ends in collect: no maps.
    if (!main)
        return;
    // A camera standing at the light, with the film size and far plane of the main camera so that
    // both views use comparable units.
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelViewpoint);
    camera->setNearPlane(1.0);
    camera->setFarPlane(main->getFarPlane());
    camera->setPixelAspectRatio(1.0);
    camera->setParentTransform(light.transform);
    camera->setFilmback(main->getFilmback());
    // The light gives half the angle in radians and the camera takes the whole in degrees: pi / 4
    // becomes 90.
    camera->setAngleOfView(2 * (light.shadowAngleOfView() * 180 / std::numbers::pi));
    // Passed on to each pass, where computeShadowFilmbackScale compares a caster's size in the
    // main view with its size as the light sees it.
    mainCamera = main;
    const VxLightScaledElementID none;
    if (light.numShadowCubeFaces() < 2)
        buildShadowRenderer(light, 0, none, KWPtr<VxCamera>(camera), agent);
    else
        buildCubeMapRenderers(light, none, KWPtr<VxCamera>(camera), agent);
}

void VxRenderInstance::buildCubeMapRenderers(const VxLight& light, const VxLightScaledElementID&,
                                             const KWPtr<VxCamera>& lightCamera, VxAgent& agent)
{
    const VxLightScaledElementID none;
    for (int i = 0; i < 6; ++i) {
        KWQuat<double> q;
        // A quaternion holds half the turn, so i * pi / 4 turns by i * 90 degrees: faces 0 to 3 go
        // round the y axis. Faces 4 and 5 turn 90 degrees up and down about x, with 0.7071 as both
        // cosine and sine of 45 degrees.
        if (i < 4) {
            const float half = static_cast<float>(i * std::numbers::pi / 4);
            q = KWQuat<double>(std::cos(half), 0, std::sin(half), 0);
        } else {
            q = KWQuat<double>(0.70710677f, i == 4 ? 0.70710677f : -0.70710677f, 0, 0);
        }
        // One camera is turned again for each face. That works because buildShadowRenderer takes a
        // copy of it.
        lightCamera->setRotation(q);
        buildShadowRenderer(light, i, none, lightCamera, agent);
    }
}

// Runs one pass for a light and a face. With a caster id whose first part is 0 the pass lists
// casters, and the method then calls itself once for each caster found.
void VxRenderInstance::buildShadowRenderer(const VxLight& light, int face, const VxLightScaledElementID& caster,
                                           const KWPtr<VxCamera>& lightCamera, VxAgent& agent)
{
    auto* source = dynamic_cast<VxSimpleCamera*>(lightCamera.get());
    if (!source || !shadowMaps)
        return;
    KWPtr<VxRenderer> pass(new VxRenderer());
    pass->setScene(renderer->getScene());
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera(*source));
    const double s = caster.id.first != 0 ? caster.scale : 1.0;
    const KWVector2<double> fb = source->getFilmback();
    // The film is square and as wide as the longer side: 1920 by 1080 at scale 2 gives 3840 by
    // 3840.
    const double side = std::max(fb.x, fb.y) * s;
    camera->setFilmback(KWVector2<double>(side, side));
    VxCamera* main = getCamera();
    if (main && main->getCameraModel() == kCameraModelFrame) {
        camera->convertToModel(kCameraModelFrame);
        if (camera->getAngleOfView() == 0) {
            camera->setFarPlane(source->getFarPlane());
            camera->setFarPlaneFade(source->getFarPlaneFade());
        }
    }
    KWRect<double> rect(0, 0, side, side);
    Matrix pixel;
    camera->calcFilmSpaceTransform(&rect, &pixel);
    pass->sliverify = false;
    pass->softClip = false;
    pass->clipFar = false;
    pass->setCamera(KWPtr<VxCamera>(camera));

    // Starts from the agent's parameters and turns off the extras a shadow map does without, such
    // as reflections and seam smoothing. The fixed scale equals the factor by which the film was
    // enlarged.
    VxRenderParameters parameters = agent.renderParameters ? *agent.renderParameters : params;
    parameters.setHighQualityResampling(false);
    parameters.setLodBias(false);
    parameters.do3DIntersectionAntialiasing = false;
    parameters.reflections = false;
    parameters.overrideRenderCamera = true;
    parameters.fixedScale = true;
    parameters.fixedScaleFactor = s;
    parameters.shadowPass = true;
    if (camera->getAngleOfView() == 0)
        for (int r = 0; r < 3; ++r)
            pixel[r][3] = 0;
    VxAgent passAgent(parameters, &pixel, false);

    ShadowMap map = pass->getShadowMap(passAgent, light, face, caster, mainCamera);
    shadowMaps->add(map);

    if (caster.id.first == 0 && !shadowPass) {
        std::vector<VxLightScaledElementID>& found = pass->getElementIDs();
        while (!found.empty()) {
            // Copied and removed before the recursive call. That call uses a renderer of its own,
            // so this list only shrinks and the loop ends.
            const VxLightScaledElementID next = found.back();
            found.pop_back();
            buildShadowRenderer(light, face, next, lightCamera, passAgent);
        }
    }
}

namespace {

void writeMatrix(KWHashWriteStream& stream, const KWMatrix44Tmpl<double>& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            stream.writeValue(m[r][c]);
}

void writeRect(KWHashWriteStream& stream, const KWRect<double>& r)
{
    stream.writeValue(r.x), stream.writeValue(r.y), stream.writeValue(r.width), stream.writeValue(r.height);
}

/// PLEXA_KEEP_SHADOW_MAPS=0 makes every map again each render (to measure
/// what keeping them saves).
bool shadowMapsKept()
{
    return ShadowUtility::keepsShadowMaps();
}

/// Whether a map's key was seen by an earlier render: a map is kept only
/// from its second render on, so that maps whose key changes every frame
/// (a caster's map scale following a moving camera, an animated caster)
/// are drawn as before, only where they are read. Remembers the last 4096
/// keys of the process.
bool seenBefore(const KWHash128& key)
{
    static std::mutex mutex;
    static std::unordered_set<KWHash128>* seen = new std::unordered_set<KWHash128>; // outlives every render
    static std::deque<KWHash128>* order = new std::deque<KWHash128>;
    // The set and the queue must hold the same keys, so both are changed under one lock.
    std::lock_guard<std::mutex> lock(mutex);
    if (seen->count(key) != 0)
        return true;
    seen->insert(key);
    order->push_back(key);
    // The 4097th key pushes out the one inserted first. Finding a key again does not renew its
    // place.
    if (order->size() > 4096) {
        seen->erase(order->front());
        order->pop_front();
    }
    return false;
}

} // namespace

// Folds each geode a shadow pass draws into casterKey. A zero key means that the content is
// unknown and the map must not be kept.
void VxRenderInstance::noteCasterGeode(const VxGeode& geode, const VxCollectState& S)
{
    const bool first = !casterSeen;
    casterSeen = true;
    // Once a geode without a content hash has been met, the key stays zero for the rest of the
    // pass. casterSeen tells that state from the fresh one, where the key is zero as well.
    if (geode.contentHash.isZero() || (!first && casterKey.isZero())) {
        casterKey = KWHash128();
        return;
    }
    KWHashWriteStream stream;
    // Hashing the previous key in chains the geodes, so their order counts too.
    if (!first)
        stream.writeValue(casterKey);
    stream.writeValue(geode.contentHash);
    writeMatrix(stream, S.localToWorld);
    writeMatrix(stream, S.localToEye);
    stream.writeValue(S.opacity);
    stream.writeValue(geode.flipped && S.flip);
    stream.writeValue(static_cast<std::int32_t>(geode.blendMode()));
    casterKey = stream.getHash();
}

// Whatever can change the pixels of the map has to be written here, or an outdated map would be
// reused. Anyone adding a setting that affects a shadow pass must add it to the key. Zero means do
// not keep.
KWHash128 VxRenderInstance::shadowMapKey(const VxLight& light, int face, const Matrix& pixel, const Matrix& toPixel,
                                         const Matrix& toEye, const KWRect<double>& rect) const
{
    if (casterKey.isZero() || !shadowMapsKept())
        return KWHash128();
    KWHashWriteStream stream;
    stream.writeValue("shadow map");
    stream.writeValue(casterKey);
    // The light as the pass sees it.
    stream.writeValue(light.elementID);
    stream.writeValue(light.type);
    writeMatrix(stream, light.transform);
    for (const KWVector3<double>& v : {light.position, light.direction})
        stream.writeValue(v.x), stream.writeValue(v.y), stream.writeValue(v.z);
    stream.writeValue(light.spotAngle);
    stream.writeValue(light.spotPenumbraAngle);
    // The margin kept past the map's rectangle.
    stream.writeValue(static_cast<std::int32_t>(VxSoftShadow::readMargin(light.uniformSoftness, light.shadowSoftness)));
    stream.writeValue(static_cast<std::int32_t>(face));
    stream.writeValue(shadowTarget.id.first);
    stream.writeValue(shadowTarget.id.second);
    stream.writeValue(shadowTarget.scale);
    // The light's camera and the map's place.
    writeMatrix(stream, pixel);
    writeMatrix(stream, toPixel);
    writeMatrix(stream, toEye);
    writeMatrix(stream, casterLocalToWorld);
    // The cast is needed only because getCamera is not const; it modifies nothing.
    if (VxCamera* camera = const_cast<VxRenderInstance*>(this)->getCamera()) {
        stream.writeValue(camera->getNearPlane());
        stream.writeValue(camera->getFarPlane());
        stream.writeValue(camera->getAngleOfView());
        stream.writeValue(static_cast<std::int32_t>(camera->getCameraModel()));
    }
    writeRect(stream, rect);
    writeRect(stream, casterRect);
    stream.writeValue(shadowNearFar.first);
    stream.writeValue(shadowNearFar.second);
    stream.writeValue(casterFlag);
    // The settings the pass draws with.
    params.getRenderingTechnology().calcHash(stream);
    stream.writeValue(params.pixelFormat);
    stream.writeValue(params.highQualityResampling);
    stream.writeValue(params.lodBias);
    stream.writeValue(params.desperationMode);
    stream.writeValue(params.rasterizeEdges);
    stream.writeValue(params.fixedScale);
    stream.writeValue(params.fixedScaleFactor);
    stream.writeValue(params.sharpScaling);
    stream.writeValue(params.fullViewRender);
    stream.writeValue(params.blendingGamma);
    stream.writeValue(params.colorSpace.getMD5());
    return stream.getHash();
}

// Runs this instance as a shadow pass and packs up what it leaves behind: the node, and the
// caster's rectangle, polygon and depth range, which the walk stores in members.
ShadowMap VxRenderInstance::getShadowMap(VxAgent& agent, const VxLight& light, int face,
                                         const VxLightScaledElementID& caster)
{
    // These members have to be set before getNimbrel, since renderGeode and noteCasterGeode read
    // them during the walk.
    shadowPass = true;
    findCasters = caster.id.first == 0;
    shadowLightID = light.elementID;
    shadowTarget = caster;
    shadowLight = light;
    casterKey = KWHash128();
    casterSeen = false;
    NBRef<NBNode> node = getNimbrel(agent);
    VxCamera* camera = getCamera();
    const Matrix& pixel = agent.pixelTransform ? *agent.pixelTransform : Matrix();
    const Matrix toPixel = pixel * worldToFilm;
    Matrix toEye = camera ? camera->worldToEyeMatrix() : Matrix();
    KWRect<double> rect = casterDOD;
    // The map covers only the part of the caster inside the film: film 0 to 100 and caster 80 to
    // 150 give x = 80 and width 20. An empty caster keeps its negative size, and no overlap gives
    // one as well, so neither is kept below.
    if (camera && camera->getAngleOfView() != 0) {
        KWRect<double> film = camera->getFilmbackRect();
        if (pixel.transformRect(film, film)) {
            const double x0 = std::max(film.x, casterDOD.x), y0 = std::max(film.y, casterDOD.y);
            const double x1 = std::min(film.x + film.width, casterDOD.x + casterDOD.width);
            const double y1 = std::min(film.y + film.height, casterDOD.y + casterDOD.height);
            rect = casterDOD.width < 0 || casterDOD.height < 0 ? casterDOD : KWRect<double>(x0, y0, x1 - x0, y1 - y0);
        }
    } else if (camera) {
        // With an angle of view of 0 there is no clipping to the film, and the eye's translation
        // is taken directly from the light's position.
        toEye[0][3] = -light.position.x;
        toEye[1][3] = -light.position.y;
        toEye[2][3] = -light.position.z;
    }
    shadowPass = false;
    // The map depends on the light and the caster, not on the camera: under
    // a key of both it is kept between renders while neither changes.
    // (A map larger than 4096 x 4096 pixels is read in parts, as before:
    // kept, it would be made whole.)
    // The shadow reads the map past its rectangle (its blur's margin): what
    // is kept holds that margin too, as a map made afresh has it.
    const int margin = VxSoftShadow::readMargin(light.uniformSoftness, light.shadowSoftness);
    const double side = 2.0 * margin;
    // A margin of 8 turns 100 by 50 pixels into 116 by 66 for this test. A listing pass is ruled
    // out, as it draws no caster.
    if (node && !findCasters && rect.width > 0 && rect.height > 0 &&
        (rect.width + side) * (rect.height + side) <= 4096.0 * 4096.0) {
        const KWHash128 key = shadowMapKey(light, face, pixel, toPixel, toEye, rect);
        // The zero test must come first, because seenBefore also records the key it is asked
        // about. The first render with a key thus uses the plain node, and a later one the kept
        // result.
        if (!key.isZero() && seenBefore(key)) {
            // Rounded outwards so that partly covered pixels are included: x = 10.3, width 20 and
            // margin 2 give edges at 8 and 33.
            const NBRect whole =
                NBRectMake4i(static_cast<int>(std::floor(rect.x)) - margin, static_cast<int>(std::floor(rect.y)) - margin,
                             static_cast<int>(std::ceil(rect.x + rect.width)) + margin,
                             static_cast<int>(std::ceil(rect.y + rect.height)) + margin);
            NBRef<NBNode> kept(new NBKeptResult(key, whole));
            kept->SetInput(0, node);
            node = kept;
        }
    }
    return ShadowMap(shadowLightID, static_cast<std::uint32_t>(face), caster.id, node, casterLocalToWorld, toPixel,
                     toEye, shadowNearFar.first, shadowNearFar.second, rect, casterPolygon, casterRect, casterFlag);
}

// Decides whether the current pass draws this geode. In a shadow pass this depends on the light
// and on the stage: listing notes the geode and draws nothing, while a caster's pass draws the one
// with the matching id.
bool VxRenderInstance::renderGeode(VxGeode* geode)
{
    if (!shadowPass)
        return geode->renderInMainScene();
    if (!geode->writeToShadowMap(shadowLightID))
        return false;
    const VxLightElementID id(static_cast<std::int32_t>(geode->elementID[0]),
                              static_cast<std::int32_t>(geode->elementID[1]));
    if (findCasters) {
        VxLightScaledElementID found;
        found.id = id;
        found.scale = computeShadowFilmbackScale(geode);
        renderer->getElementIDs().push_back(found);
        return false;
    }
    return id == shadowTarget.id;
}

// Works out where the caster stands and how near and far it reaches as seen from the light.
void VxRenderInstance::setShadowInfoForGeode(VxGeode* geode)
{
    const KWPtr<VxLightFilter>& filter = geode->getLightFilter();
    if (!filter)
        return;
    // A copy, since the texture may adjust the matrix, and the filter's own must stay unchanged.
    Matrix m = filter->litObjectMap;
    if (KWPtr<VxImageSource> texture = geode->texture())
        texture->adjustCasterLocalToWorld(shadowLight, *geode, m, casterPolygon, casterRect);
    casterLocalToWorld = m;
    VxCamera* camera = getCamera();
    const Matrix e = (camera ? camera->worldToEyeMatrix() : Matrix()) * m;
    const auto a = filter->material.getZExtent(e);
    const auto b = VxMaterialProperties::getZExtent(e, casterRect);
    // The range covers both extents: (2, 5) and (3, 9) give (2, 9).
    shadowNearFar = {std::min(a.first, b.first), std::max(a.second, b.second)};
}

// How much finer a caster's map should be than the plain film, judged by how much larger the
// caster looks in the main view than from the light. The result lies between 1 and the material's
// limit m. It is called during the listing pass, when getCamera is the light's.
double VxRenderInstance::computeShadowFilmbackScale(VxGeode* geode)
{
    const KWPtr<VxLightFilter>& filter = geode->getLightFilter();
    if (!filter)
        return 1.0;
    const double m = filter->material.shadowScale.x;
    // Written as a negation so that NaN also ends here. Past this point m is above 1, as
    // std::clamp needs its lower bound not to exceed the upper.
    if (!(m > 1.0))
        return 1.0;
    const KWRect<double>& bounds = filter->material.bounds;
    VxCamera* camera = getCamera();
    KWRect<double> light, main;
    const Matrix toLight = (camera ? camera->worldToFilmMatrix() : Matrix()) * filter->litObjectMap;
    if (!toLight.transformRect(bounds, light))
        return 1.0;
    const Matrix toMain = (mainCamera ? mainCamera->worldToFilmMatrix() : Matrix()) * filter->litObjectMap;
    // If the size in the main view cannot be found, the finest scale is used; if the light's view
    // fails, as above, the plain one.
    if (!toMain.transformRect(bounds, main))
        return m;
    // A caster 300 wide in the main view and 100 from the light gives 3, doubled to 6 and then cut
    // to m if m is 4. A zero light width under a nonzero main width gives infinity, which also
    // ends at m.
    const double rx = main.width / light.width;
    const double ry = main.height / light.height;
    // A caster of no width (or height) gives 0/0 for that ratio: the other
    // one decides, and 1 when neither can.
    double ratio;
    if (std::isnan(rx) && std::isnan(ry))
        ratio = 1.0;
    else if (std::isnan(rx))
        ratio = 2 * ry;
    else if (std::isnan(ry))
        ratio = 2 * rx;
    else
        ratio = 2 * std::max(rx, ry);
    return std::clamp(ratio, 1.0, m);
}

void VxRenderInstance::cleanupShadowMaps()
{
    // The renderer's lights never hold this render's maps (the light-filter
    // copies do), so a pull leaves the shared renderer as it found it.
    if (!shadowPass)
        shadowMaps = KWPtr<ShadowMaps>();
}

// Whether the object's plane faces the camera squarely at the focal distance, in which case no
// blur is needed. Whatever cannot be determined counts as out of focus, so the blur stays on.
bool VxRenderInstance::isObjectInFocus(const Matrix& localToWorld)
{
    VxCamera* camera = getCamera();
    if (!camera || camera->getDOFDepthMode() != 1)
        return false;
    Matrix inverse;
    if (!inverse.invert(localToWorld, 0.0))
        return false;
    // A plane moves by the inverse of the matrix that moves points, hence the inverse of
    // localToWorld first and then eyeToWorld to reach eye space.
    const KWVector4<double> world = inverse.transform_row(KWVector4<double>(0, 0, 1, 0));
    const KWVector4<double> e = camera->eyeToWorldMatrix().transform_row(world);
    const double s = e.x * e.x + e.y * e.y + e.z * e.z;
    KWVector3<double> p(0, 0, 0);
    // The point of the plane nearest the eye, -w n / |n|^2. A normal of almost no length would
    // make the division meaningless, so p then stays at the origin.
    if (s <= -1e-24 || s >= 1e-24)
        p = KWVector3<double>(-e.w * e.x / s, -e.w * e.y / s, -e.w * e.z / s);
    const double focus = camera->getFocalDistance() + camera->getDOFOffset();
    // The distance test compares squares: at a focus of 100, a distance of 100.004 differs by 0.8
    // and passes, while 100.01 differs by 2 and fails. The second test holds when the normal
    // points along the eye's z axis, for then z equals its length.
    return std::fabs(p.dot(p) - focus * focus) < 1.0 && std::fabs(e.z - std::sqrt(s)) < 0.001;
}
