/*
 * Turns a scene tree into lists of solids grouped by program and material, or into one list sorted
 * by depth, and draws them with OpenGL. A walk down the tree places the lights first, then passes
 * attributes from parent to child and files solids under the materials met before them. Without
 * painter's sorting the lists are drawn as soon as a root has been walked; with it, the walks just
 * collect, and one sorted drawing follows at the end. Groups that stop light in either direction
 * are put off and drawn by a copy of the drawer with a light set of its own. Light, fade and
 * placement values reach the shaders through the uniform data of the current context, so they have
 * to be written before the draw that uses them.
 */
#include <Vantrix/VxSceneDrawer.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxFBOCompositor.h>
#include <Vantrix/VxGL.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialFilter.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxShadowGenMaterial.h>
#include <Vantrix/VxSolid.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMutex.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace GLe = Rasterine::GLenums;

namespace {

// Guards the status map below, which has no locking of its own. The mutex is created on first use
// and never deleted, so it stays usable while other static objects are being destroyed.
KWMutex& compiledProgramMutex()
{
    static auto* mutex = new KWMutex();
    return *mutex;
}

// Maps a material's hash to whether its latest build gave a linked program. A missing key means no
// build has finished yet, which buildProgram reports as false.
std::map<KWHash128, bool>& compiledProgramStatus()
{
    static auto* status = new std::map<KWHash128, bool>();
    return *status;
}

// Wraps doubles as a float-typed value. The pointer has to reach as many numbers as the shape
// holds: the callers pass three for ShapeVec3 and one for ShapeScalar.
Tintwork::Value floats(Tintwork::Shape shape, const double* values)
{
    Tintwork::Value v;
    v.set(Tintwork::TypeFloat, shape, values);
    return v;
}

// The test is a range, so it relies on kAmbient being the lowest and kSpot the highest kind. A
// kind numbered outside them would be refused by both setupLights and setupLight.
bool knownLightType(std::int32_t type)
{
    return type >= VxLight::kAmbient && type <= VxLight::kSpot;
}

} // namespace

VxSceneDrawer::VxSceneDrawer() = default;

// Copies the settings but none of the working state: lists, materials, lights, counts, fade and
// the deferred queue start fresh. traverseAndRender relies on this to draw a deferred group
// without drawing the outer lists again, and it sets the root attributes and light frame itself.
VxSceneDrawer::VxSceneDrawer(const VxSceneDrawer& other)
    : passKind(other.passKind), singleMaterialMode(other.singleMaterialMode), reflectionPass(other.reflectionPass),
      isolatedGroup(other.isolatedGroup), viewMatrix(other.viewMatrix), projectionMatrix(other.projectionMatrix),
      coordinator(other.coordinator)
{
    std::copy(other.viewport, other.viewport + 4, viewport);
}

VxSceneDrawer::~VxSceneDrawer() = default;

// The fade argument is left unused because the fade travels through _fade, which render and
// render_zsort write to the uniforms. The filters are cleared first, so filling a context twice
// does not double them.
void VxSceneDrawer::fillContext(VxContext& context, const VxClipSet& clipSet, const VxClipFadeInfo&,
                                const VxDepthPeelInfo& depthPeel,
                                const KWArray<KWPtr<VxMaterialFilter>>& filters) const
{
    context.singleMaterial = singleMaterialMode;
    context.clipSet = clipSet;
    context.depthPeel = depthPeel;
    context.materialFilters.clear();
    for (int i = 0; i < filters.count(); ++i)
        context.materialFilters.push_back(filters[i]);
}

// With painter's sorting on, the traversal only collects into sceneData. render_zsort runs once
// after it, because the depth order must span the whole tree, deferred groups included.
void VxSceneDrawer::beginRender(VxSceneObject* root, const VxClipSet& clipSet, const VxClipFadeInfo& fade,
                                const VxDepthPeelInfo& depthPeel, const VxPaintersAlgorthimInfo& painters,
                                const KWArray<KWPtr<VxMaterialFilter>>& filters)
{
    PaintersAlgorithmSceneData sceneData;
    sceneData.settings = painters;
    _restartMaterialList = false;
    _fade = fade;
    _counts = Counts();
    traverseAndRender(root, clipSet, fade, depthPeel, filters, sceneData);
    if (painters.enabled) {
        VxContext context;
        fillContext(context, clipSet, fade, depthPeel, filters);
        render_zsort(context, sceneData);
    }
}

// Draws one root under one light set, and then the groups that its walk put off. Lights come
// before the walk because materials met on the way build their programs from a context that
// already holds the light set.
void VxSceneDrawer::traverseAndRender(VxSceneObject* root, const VxClipSet& clipSet, const VxClipFadeInfo& fade,
                                      const VxDepthPeelInfo& depthPeel,
                                      const KWArray<KWPtr<VxMaterialFilter>>& filters,
                                      PaintersAlgorithmSceneData& sceneData)
{
    if (!root)
        return;
    // Set here as well as in beginRender because the copy constructor leaves the fade out, and the
    // inner drawers enter through this method.
    _fade = fade;
    VxContext context;
    fillContext(context, clipSet, fade, depthPeel, filters);
    setupLights(root, _lights);
    context.lightSet = _lights;
    // Painter's items store the index of the last set in this vector. That index is right because
    // this root's walk ends before any deferred group pushes a set of its own.
    sceneData.lightSets.push_back(_lights);
    // One material and one list serve all parts in this mode; traverseObject then ignores the
    // materials in the tree.
    if (singleMaterialMode) {
        _singleMaterial = KWMakePtr<VxShadowGenMaterial>();
        _singleProgram = _singleMaterial->getProgram(context, 0);
        _indexMap.fill(&listFor(_singleProgram.get(), _singleMaterial.get()));
    }
    // Entries already queued are set aside and put back after the walk, so the loop below handles
    // just the groups that this walk put off, from a list nothing else changes.
    std::vector<DeferredGroup> outerDeferred;
    outerDeferred.swap(_deferred);
    // The root flag lets a deferred group be walked here. Without it the group would be put off
    // again by its own drawer, without end.
    traverseObject(context, root, clipSet, rootAttributes, true, sceneData);
    if (!sceneData.settings.enabled)
        render(context);
    std::vector<DeferredGroup> deferred;
    deferred.swap(_deferred);
    _deferred.swap(outerDeferred);
    // The group keeps the attributes of its parent, since its own walk multiplies its transform in
    // again; the light frame already includes that transform. A group that lets light in starts
    // from the lights of this drawer, another one from an empty set.
    for (const DeferredGroup& entry : deferred) {
        VxSceneDrawer inner(*this);
        inner.rootAttributes = entry.attributes;
        inner._lightFrame = entry.lightFrame;
        inner._restartMaterialList = false;
        if (entry.group->letsLightsIn)
            inner._lights = _lights;
        inner.traverseAndRender(entry.group, clipSet, fade, depthPeel, filters, sceneData);
        _counts.drawn += inner._counts.drawn;
        _counts.skipped += inner._counts.skipped;
    }
}

// Walks depth first and acts on the object's dynamic type: a material changes what later solids
// use, a solid is filed, a group is descended into. Attributes go down as copies, so siblings do
// not affect each other. Materials behave differently: _indexMap is not restored on leaving a
// group, so a material stays in force for solids that follow the group too.
void VxSceneDrawer::traverseObject(VxContext& context, VxSceneObject* object, const VxClipSet& clipSet,
                                   const DrawAttrsPerInstance& inherited, bool isRoot,
                                   PaintersAlgorithmSceneData& sceneData)
{
    if (!object)
        return;
    // A refused group takes its whole subtree with it, and a refused material leaves the earlier
    // assignments in place.
    if (reflectionPass ? !object->doesReflect : !object->visibleOutsideReflection)
        return;
    context.perInstance = inherited.perInstance;

    if (auto* material = dynamic_cast<VxMaterial*>(object)) {
        if (singleMaterialMode)
            return;
        // May stay null, or end up as a program that did not link. Both are still entered in the
        // lists, where render finds no usable id and counts the solids as skipped.
        KWPtr<Tintwork::Program> program;
        try {
            buildProgram(*material, context, &program);
        } catch (const KWException&) {
            // Entered without a program: its solids are collected, not drawn.
        }
        // The flag is set once a painter's solid has been filed, so materials in a row form one
        // set and the next material after a solid begins a new one. For materials A and B, solid
        // S, material C, solid T: S is matched against A and B, T against C alone.
        if (_restartMaterialList) {
            _materials.clear();
            _restartMaterialList = false;
        }
        const KWPtr<VxMaterial> shared(material);
        _materials.push_back(MaterialInfo{program, shared});
        // The drawing lists are keyed by raw pointers, so this second record holds on to program
        // and material after _materials has been cleared.
        _keepAlive.push_back(MaterialInfo{program, shared});
        // _indexMap stores the address of this list, so the containers behind listFor have to
        // leave existing entries where they are when new ones are added.
        DrawingList& list = listFor(program.get(), material);
        // Each set bit of parts() claims one part. A value of 5 claims parts 0 and 2; a later
        // material with value 4 takes over part 2 and leaves part 0 to the first.
        for (int i = 0; i < kNumIndices; ++i)
            if (material->parts() & (1 << i))
                _indexMap[static_cast<std::size_t>(i)] = &list;
        return;
    }

    DrawAttrsPerInstance attrs = inherited;
    // The parent's matrix stands on the left, so a point goes through the object's own transform
    // first and then through those above it.
    attrs.modelMatrix = inherited.modelMatrix * object->transform;
    // A placement transform that is set replaces the accumulated matrix instead of multiplying it,
    // and the descendants go on from the replacement. The bounds matrix follows the same rule
    // independently.
    attrs.placementMatrix =
        object->placementTransformSet ? object->placementTransform : inherited.placementMatrix * object->transform;
    attrs.placementBoundsMatrix = object->placementBoundsTransformSet
                                      ? object->placementBoundsTransform
                                      : inherited.placementBoundsMatrix * object->transform;
    // Each axis falls back to the inherited jitter by itself, so an object may override one axis
    // and keep the other two.
    auto jitter = [](const VxSceneObject::Optional<KWVector2<double>>& own, const KWVector2<double>& from) {
        return own.isSet ? own.value : from;
    };
    attrs.placementJitterX = jitter(object->placementJitterX, inherited.placementJitterX);
    attrs.placementJitterY = jitter(object->placementJitterY, inherited.placementJitterY);
    attrs.placementJitterZ = jitter(object->placementJitterZ, inherited.placementJitterZ);
    if (object->index().isSet)
        attrs.index = static_cast<std::int32_t>(object->index().value);

    if (auto* solid = dynamic_cast<VxSolid*>(object)) {
        KWBox<double> box;
        solid->localBoundingBox(box);
        // A solid refused here enters neither the lists nor the depth map, and it is counted
        // neither as drawn nor as skipped.
        if (!clipSet.containsBox(box, attrs.modelMatrix))
            return;
        const std::int32_t part = solid->index();
        if (part < 0 || part >= kNumIndices)
            return;
        // A null entry means that no material serves this part; the solid then goes into no list.
        if (DrawingList* list = _indexMap[static_cast<std::size_t>(part)])
            list->push_back(DrawObject{attrs, solid});
        if (sceneData.settings.enabled) {
            ObjectDrawInfo info;
            info.object = DrawObject{attrs, solid};
            const KWMatrix44Tmpl<double> modelView = viewMatrix * attrs.modelMatrix;
            const KWVector4<double> origin = modelView.transform(KWVector4<double>(0, 0, 0, 1));
            // The sort key is the eye-space distance along z of the solid's local origin, not of
            // its box. An origin at z = -12 gives the key 12.
            const double key = std::fabs(origin.z);
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            int beyond = 0;
            // The three bits of c choose the corner: c = 5, binary 101, takes maxX, minY and maxZ.
            for (int c = 0; c < 8; ++c) {
                const double p[3] = {c & 1 ? box.maxX : box.minX, c & 2 ? box.maxY : box.minY,
                                     c & 4 ? box.maxZ : box.minZ};
                const KWVector3<double> w = project(p, modelView, projectionMatrix, viewport);
                x0 = std::min(x0, w.x);
                y0 = std::min(y0, w.y);
                x1 = std::max(x1, w.x);
                y1 = std::max(y1, w.y);
                // Depth above 1 lies past the far end of the range. With the usual OpenGL
                // perspective matrix a corner behind the eye lands there too, and its window
                // position is then no use as a bound.
                if (w.z > 1.0)
                    ++beyond;
            }
            // Two pixels of margin go on each side: corners from x = 10 to 30 give a start of 8
            // and a width of 24, reaching 32. PaintersRect::box relies on this margin when it
            // truncates.
            info.rect[0] = x0 - 2;
            info.rect[1] = y0 - 2;
            info.rect[2] = x1 - x0 + 4;
            info.rect[3] = y1 - y0 + 4;
            // With one to seven corners beyond, render_zsort gives up the scissor for the whole
            // scene. All eight beyond do not count as partly clipped.
            info.partlyClipped = beyond > 0 && beyond < 8;
            if (singleMaterialMode) {
                info.program = _singleProgram;
                info.material = KWPtr<VxMaterial>(_singleMaterial);
            } else {
                // The search stops at the first material that claims the part. When none does,
                // program and material stay null and render_zsort counts the item as skipped.
                for (const MaterialInfo& m : _materials)
                    if (m.material->parts() & (1 << part)) {
                        info.program = m.program;
                        info.material = m.material;
                        break;
                    }
            }
            info.lightSetIndex = static_cast<std::int64_t>(sceneData.lightSets.size()) - 1;
            sceneData.byDepth.emplace(key, info);
            _restartMaterialList = true;
        }
        return;
    }

    if (auto* group = dynamic_cast<VxGroup*>(object)) {
        const VxAttributesPerRenderInstance& own = group->getAttributesPerRenderInstance();
        // Isolation applies in single material mode alone, and -1 turns it off. Groups that let
        // their light out pass whatever their identifier.
        if (singleMaterialMode && isolatedGroup != -1 && !group->letsLightsOut &&
            group->groupIdentifier != isolatedGroup)
            return;
        // This comes before the flag tests below, which are applied when the inner drawer walks
        // the group as its root.
        if (!isRoot && !(group->letsLightsIn && group->letsLightsOut)) {
            // The group is drawn as a root of its own: from the inherited
            // attributes, its lights placed by everything above it.
            DeferredGroup entry{group, inherited, attrs.modelMatrix};
            if (own.flag0)
                entry.attributes.perInstance = own;
            _deferred.push_back(entry);
            return;
        }
        // Single material mode and pass kind 1 take just the groups with flag1; otherwise flag3
        // leaves a group out. Either way the children go with it.
        if (singleMaterialMode || passKind == 1) {
            if (!own.flag1)
                return;
        } else if (own.flag3) {
            return;
        }
        if (own.flag0)
            attrs.perInstance = own;
        for (int i = 0; i < group->numChildren(); ++i)
            traverseObject(context, group->child(i).get(), clipSet, attrs, false, sceneData);
    }
}

// Finds or creates the list of a program and material pair by linear search. Keys are compared by
// address, so equal programs in separate objects get separate lists. New entries go at the end,
// which makes render draw in the order of first meeting. A null program is a valid key.
VxSceneDrawer::DrawingList& VxSceneDrawer::listFor(Tintwork::Program* program, const VxMaterial* material)
{
    auto byProgram = std::find_if(_programs.begin(), _programs.end(),
                                  [program](const auto& entry) { return entry.first == program; });
    if (byProgram == _programs.end()) {
        _programs.emplace_back(program, ByMaterial());
        byProgram = std::prev(_programs.end());
    }
    ByMaterial& byMaterial = byProgram->second;
    auto found = std::find_if(byMaterial.begin(), byMaterial.end(),
                              [material](const auto& entry) { return entry.first == material; });
    if (found != byMaterial.end())
        return found->second;
    byMaterial.emplace_back(material, DrawingList());
    return byMaterial.back().second;
}

// With a null `out` this only looks up the result of an earlier build. Otherwise it tries
// preference 0, then 1, and returns true at the first program that links with a nonzero id. On
// failure `out` receives the last program obtained, which may be null or unlinked, so callers have
// to check its id.
bool VxSceneDrawer::buildProgram(VxMaterial& material, const VxContext& context, KWPtr<Tintwork::Program>* out)
{
    const KWHash128 hash = material.getHash();
    // Held through compiling and linking as well, so builds on different threads run one after
    // another.
    std::lock_guard<KWMutex> lock(compiledProgramMutex());
    auto& status = compiledProgramStatus();
    if (!out) {
        const auto found = status.find(hash);
        return found != status.end() && found->second;
    }
    KWPtr<Tintwork::Program> last;
    for (std::int32_t preference = 0; preference < 2; ++preference) {
        try {
            last = material.getProgram(context, preference);
            if (!last)
                break;
            last->link();
            if (last->id() != 0) {
                *out = last;
                status[hash] = true;
                return true;
            }
        } catch (const KWException&) {
            // A null here means getProgram itself threw at the first preference, and the second is
            // not tried. If link threw, the program is still held and the loop moves on to the
            // other preference.
            if (!last)
                break;
        }
    }
    status[hash] = false;
    *out = last;
    return false;
}

// Sends the lights already in the set, then adds those found under the object. The ones already
// there came from an outer drawer in eye space, so they are sent without a further transform.
void VxSceneDrawer::setupLights(VxSceneObject* object, VxLightSet& lights) const
{
    if (singleMaterialMode)
        return;
    for (const VxLight& light : lights.lights)
        setupLight(light);
    int taken = 0;
    for (VxSceneIterator<VxLight, VxSceneIteratorShineOut> it(object); it && taken < kMaxLights; ++it) {
        // A light of no kind lights nothing: it stays out of the set.
        if (!knownLightType(it->type))
            continue;
        // A light's position and direction are placed already (its own
        // transform is the placement they came from): only the groups
        // above it move them.
        VxLight copy(*it);
        // Read from the right: the groups above the light, the frame of a deferred group, then the
        // view. The result is in eye space, and working on a copy leaves the scene's own light
        // untouched.
        copy.transformBy(viewMatrix * _lightFrame * it.parentTransform());
        lights.add(copy);
        setupLight(copy);
        ++taken;
    }
}

// Writes one light's uniforms to the current context's data. Position and direction must already
// be in eye space, as setupLights leaves them. Returns false, with nothing written, for an unknown
// kind.
bool VxSceneDrawer::setupLight(const VxLight& light) const
{
    if (!knownLightType(light.type))
        return false;
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    VxLightInfo& info = VxLightInfo::get(light);
    data.set(info.attenuation, light.attenuation);
    data.set(info.attenuationStartDist, light.attenuationStartDist);
    data.set(info.radius, light.radius);
    // Both colours start at black, because each kind fills just one of them. Without this, a
    // colour written earlier to the same uniforms could still add light.
    data.set(info.diffuse, KWVector4<double>(0, 0, 0, 1));
    data.set(info.ambient, KWVector4<double>(0, 0, 0, 1));
    // Intensity scales alpha along with the colour and nothing is clamped: a component of 0.5 at
    // intensity 4 gives 2.
    const KWVector4<double> c(static_cast<float>(light.color[0] * light.intensity),
                              static_cast<float>(light.color[1] * light.intensity),
                              static_cast<float>(light.color[2] * light.intensity),
                              static_cast<float>(light.color[3] * light.intensity));
    switch (light.type) {
    case VxLight::kAmbient:
        data.set(info.ambient, c);
        break;
    case VxLight::kDirectional:
        data.set(info.diffuse, c);
        // A w of 0 marks a direction, so translations do not move it; the kinds with a position
        // use a w of 1.
        data.set(info.position, KWVector4<double>(light.direction.x, light.direction.y, light.direction.z, 0));
        break;
    case VxLight::kPoint:
        data.set(info.diffuse, c);
        data.set(info.position, KWVector4<double>(light.position.x, light.position.y, light.position.z, 1));
        break;
    default: {
        data.set(info.diffuse, c);
        data.set(info.position, KWVector4<double>(light.position.x, light.position.y, light.position.z, 1));
        // Angles are in radians. The cosine falls as the angle grows, so the penumbra cutoff is
        // the smaller number: 0.5 with a penumbra of 0.1 gives about 0.878 and 0.825.
        data.set(info.spotCosUmbraCutoff, std::cos(light.spotAngle));
        data.set(info.spotCosPenumbraCutoff, std::cos(light.spotAngle + light.spotPenumbraAngle));
        data.set(info.spotExponent, light.spotExponent);
        const KWVector3<double>& d = light.direction;
        double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A direction of almost no length would make the division below blow up; dividing by 1
        // leaves it near zero instead.
        if (length > -1e-7 && length < 1e-7)
            length = 1;
        // Stored reversed, pointing from the lit side back towards the light.
        data.set(info.spotDirection, KWVector3<double>(-d.x / length, -d.y / length, -d.z / length));
        break;
    }
    }
    return true;
}

// Spreads one object's attributes over three places: the context, the workspace for tint, opacity
// and shadow receiving, and the shared data for the placement values. The caller must then run
// setWorkspaceGlobals, computeAllOutputs and sendChangedUniforms in that order, before drawing,
// for the values to reach the program.
void VxSceneDrawer::setMaterialUniforms(VxContext& context, const DrawObject& object, Tintwork::UniformData& data,
                                        Tintwork::UniformWorkspace& workspace)
{
    const DrawAttrsPerInstance& a = object.attrs;
    context.transform = a.modelMatrix;
    context.placementMatrix = a.placementMatrix;
    context.placementBoundsMatrix = a.placementBoundsMatrix;
    context.placementJitterX = a.placementJitterX;
    context.placementJitterY = a.placementJitterY;
    context.placementJitterZ = a.placementJitterZ;
    context.index = a.index;
    const double tint[3] = {a.perInstance.color[0], a.perInstance.color[1], a.perInstance.color[2]};
    const double opacity = a.perInstance.value;
    const double receives = a.perInstance.flag2 ? 1.0 : 0.0;
    workspace.set(VxMaterial::perObjectTintColor().get(), floats(Tintwork::ShapeVec3, tint));
    workspace.set(VxMaterial::perObjectOpacity().get(), floats(Tintwork::ShapeScalar, &opacity));
    workspace.set(VxMaterial::perObjectRecvShadows().get(), floats(Tintwork::ShapeScalar, &receives));
    data.set(VxMaterial::modelMatrix(), a.modelMatrix);
    data.set(VxMaterial::placementMatrix(), a.placementMatrix);
    data.set(VxMaterial::placementBoundsMatrix(), a.placementBoundsMatrix);
    data.set(VxMaterial::placementJitterX(), a.placementJitterX);
    data.set(VxMaterial::placementJitterY(), a.placementJitterY);
    data.set(VxMaterial::placementJitterZ(), a.placementJitterZ);
    data.set(VxMaterial::index(), static_cast<int>(context.index));
}

// Draws the collected lists, one program after another and one material after another within it,
// so program and material state is set once per list and just the object values change between
// draws.
void VxSceneDrawer::render(VxContext& context)
{
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    // Four triples in a row: near zero, near one, far zero, far one. render_zsort reads the same
    // layout, so a change has to be made in both.
    const double* f = _fade.values;
    data.set(VxMaterial::nearFadeZero(), KWVector3<double>(f[0], f[1], f[2]));
    data.set(VxMaterial::nearFadeOne(), KWVector3<double>(f[3], f[4], f[5]));
    data.set(VxMaterial::farFadeZero(), KWVector3<double>(f[6], f[7], f[8]));
    data.set(VxMaterial::farFadeOne(), KWVector3<double>(f[9], f[10], f[11]));
    Rasterine::GL gl;
    VxGL vgl;
    for (auto& [program, byMaterial] : _programs) {
        if (!program || program->id() == 0) {
            for (auto& entry : byMaterial)
                _counts.skipped += static_cast<int>(entry.second.size());
            continue;
        }
        vgl.useProgram(program);
        Tintwork::UniformWorkspace* workspace = program->getUniformWorkspace();
        for (auto& [material, list] : byMaterial) {
            if (list.empty())
                continue;
            // A material that cannot set its uniforms costs its own list only; the loop goes on
            // with the next material.
            try {
                material->setUniforms(coordinator);
            } catch (const KWException& e) {
                e.report();
                _counts.skipped += static_cast<int>(list.size());
                continue;
            }
            program->bindTextures();
            if (workspace)
                data.setWorkspaceGlobals(*workspace);
            for (const DrawObject& object : list) {
                if (workspace) {
                    setMaterialUniforms(context, object, data, *workspace);
                    data.setWorkspaceGlobals(*workspace);
                    workspace->computeAllOutputs();
                    workspace->sendChangedUniforms();
                } else {
                    // Without a workspace no per-object uniform is sent; the solid gets its model
                    // matrix from the context alone.
                    context.transform = object.attrs.modelMatrix;
                }
                object.solid->draw(context);
                ++_counts.drawn;
            }
            if (should_do_NVIDIA_gpureset_workaround(gl))
                gl.flush();
        }
        vgl.useProgram(nullptr);
        gl.useProgram(0);
    }
    unbindAllTextures();
}

namespace {

/// A window rectangle (x, y, width, height); empty without area.
struct PaintersRect {
    double x = 0, y = 0, w = 0, h = 0;
    // Written as a negated comparison so that a NaN size also counts as empty.
    bool empty() const { return !(w > 0) || !(h > 0); }
    void unite(const PaintersRect& o)
    {
        // An empty rectangle adds nothing. Otherwise a default one at 0, 0 would stretch a union
        // with (10, 10, 5, 5) down to the window's corner.
        if (o.empty())
            return;
        if (empty()) {
            *this = o;
            return;
        }
        // The far edges are taken before x and y change, because they are worked out from the old
        // values. Spans 10 to 20 and 15 to 40 give x = 10 and w = 30.
        const double x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
        x = std::min(x, o.x);
        y = std::min(y, o.y);
        w = x1 - x;
        h = y1 - y;
    }
    bool overlaps(const PaintersRect& o) const
    {
        // Strict comparisons: spans 0 to 10 and 10 to 20 touch but do not overlap.
        return !empty() && !o.empty() && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    std::array<int, 4> box() const
    {
        // Truncating start and size can pull the far edge in by almost 2 pixels, which the margin
        // added in traverseObject covers. A start of 8.7 and width of 24.6 end at 33.3; the box
        // ends at 32, still past the solid's own edge at 31.3.
        return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    }
};

} // namespace

// Plans batches without touching OpenGL. Items must come with the largest depth first. There is
// one more batch box than flushes: box k belongs to the batch that ends at flush k, the last box
// to the final batch. In pass 1, drawn items at depths 9, 5 and 3 with rectangles (0,0,10,10),
// (20,0,10,10) and (5,5,10,10) give one flush before item 2, and boxes (0,0,30,10) and
// (5,5,10,10).
VxSceneDrawer::PaintersBatches VxSceneDrawer::planPaintersPass(const std::vector<PaintersItem>& items, int pass)
{
    PaintersBatches plan;
    if (items.empty())
        return plan;
    std::map<double, PaintersRect> byDepth;
    PaintersRect all;
    for (const PaintersItem& item : items) {
        const PaintersRect r{item.rect[0], item.rect[1], item.rect[2], item.rect[3]};
        // Solids of equal depth share one rectangle. Items not drawn in this pass count as well,
        // which can make a box larger than needed but not too small.
        byDepth[item.depth].unite(r);
        all.unite(r);
    }
    plan.passBox = all.box();
    // The drawing order runs from the largest depth down.
    double current = byDepth.rbegin()->first;
    PaintersRect accumulated;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PaintersItem& item = items[i];
        // Only a drawn item at a smaller depth moves the plan on, so items of equal depth stay in
        // one batch even where they overlap.
        if (!item.drawn || !(item.depth < current))
            continue;
        accumulated.unite(byDepth[current]);
        current = item.depth;
        // A translucent depth over what the batch holds already goes into a
        // batch of its own, composited after the one before.
        if (pass == 1 && byDepth[current].overlaps(accumulated)) {
            // The overlap is tested against the union of the batch, so a solid in a gap between
            // two others also starts a new batch. That costs a composite but does not change the
            // order.
            plan.flushBefore.push_back(i);
            plan.batchBoxes.push_back(accumulated.box());
            accumulated = PaintersRect();
        }
    }
    accumulated.unite(byDepth[current]);
    plan.batchBoxes.push_back(accumulated.box());
    return plan;
}

// Draws the sorted items in two passes over the same order, opaque ones first and translucent ones
// second, into the compositor, and shows the result once at the end.
void VxSceneDrawer::render_zsort(VxContext& context, PaintersAlgorithmSceneData& sceneData)
{
    // Also ensures that each plan below has at least one batch box, which the call to back()
    // needs.
    if (sceneData.byDepth.empty())
        return;
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    const double* f = _fade.values;
    data.set(VxMaterial::nearFadeZero(), KWVector3<double>(f[0], f[1], f[2]));
    data.set(VxMaterial::nearFadeOne(), KWVector3<double>(f[3], f[4], f[5]));
    data.set(VxMaterial::farFadeZero(), KWVector3<double>(f[6], f[7], f[8]));
    data.set(VxMaterial::farFadeOne(), KWVector3<double>(f[9], f[10], f[11]));
    Rasterine::GL gl;
    VxGL vgl;
    VxFBOCompositor compositor(sceneData.settings.compositorSampleCount);
    // Items in drawing order: the largest depth first, among equal depths the
    // one inserted last first.
    std::vector<ObjectDrawInfo*> order;
    std::vector<double> depths;
    bool anyPartlyClipped = false;
    for (auto it = sceneData.byDepth.rbegin(); it != sceneData.byDepth.rend(); ++it) {
        order.push_back(&it->second);
        depths.push_back(it->first);
        anyPartlyClipped = anyPartlyClipped || it->second.partlyClipped;
    }
    // The scissor keeps the compositor to what the solids can reach; a solid
    // reaching past the depth range has no trustworthy rectangle.
    const bool scissored = !should_do_INTEL_6000_workaround(gl) && !anyPartlyClipped;
    const auto scissorTo = [&gl](const std::array<int, 4>& box) { gl.scissor(box[0], box[1], box[2], box[3]); };
    // The three alpha factors are multiplied: 1, 1 and 0.5 give 0.5, so the item belongs to the
    // translucent pass.
    const auto isOpaque = [](const ObjectDrawInfo& item) {
        const VxMaterialAlpha alpha = item.material->getAlpha();
        return alpha.first * alpha.second * alpha.third >= 1.0;
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<PaintersItem> items(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            items[i].depth = depths[i];
            std::copy(order[i]->rect, order[i]->rect + 4, items[i].rect);
            // The null tests come first because isOpaque reads the material. An item is marked as
            // drawn in one pass at most.
            items[i].drawn = order[i]->program && order[i]->material && isOpaque(*order[i]) == (pass == 0);
        }
        const PaintersBatches plan = planPaintersPass(items, pass);
        std::size_t nextFlush = 0;
        compositor.beginDrawToFBO();
        if (scissored) {
            gl.enable(GLe::kScissorTest);
            scissorTo(plan.passBox);
        }
        const VxMaterial* lastMaterial = nullptr;
        std::int64_t lastLights = -1;
        for (std::size_t i = 0; i < order.size(); ++i) {
            ObjectDrawInfo* item = order[i];
            // Flush indices ascend, so a single cursor is enough.
            if (nextFlush < plan.flushBefore.size() && plan.flushBefore[nextFlush] == i) {
                // Narrowed to the finished batch before its drawing ends, to keep the compositing
                // to that area. The test is then turned off before the next batch begins.
                if (scissored)
                    scissorTo(plan.batchBoxes[nextFlush]);
                compositor.endDrawToFBO();
                gl.disable(GLe::kScissorTest);
                compositor.beginDrawToFBO();
                ++nextFlush;
            }
            // An item without a program or material cannot be drawn: it is
            // left out, as the list drawing leaves it out.
            if (!item->program || !item->material) {
                // Counted in the first pass alone, as both passes meet this item.
                if (pass == 0)
                    ++_counts.skipped;
                continue;
            }
            if (!items[i].drawn)
                continue;
            if (item->program->id() == 0) {
                ++_counts.skipped;
                continue;
            }
            vgl.useProgram(item->program.get());
            Tintwork::UniformWorkspace* workspace = item->program->getUniformWorkspace();
            // Items sorted by depth may alternate between materials, so uniforms are set again
            // whenever the material differs from the last one set. After a failure lastMaterial
            // stays as it was, and the next item with the failing material tries again.
            if (item->material.get() != lastMaterial) {
                if (should_do_NVIDIA_gpureset_workaround(gl))
                    gl.flush();
                try {
                    item->material->setUniforms(coordinator);
                } catch (const KWException& e) {
                    e.report();
                    ++_counts.skipped;
                    vgl.useProgram(nullptr);
                    continue;
                }
                lastMaterial = item->material.get();
            }
            // Solids from deferred groups carry other light sets, so the lights are sent again
            // when the index changes. They are in eye space already and need no transform here.
            if (item->lightSetIndex != lastLights && item->lightSetIndex >= 0 &&
                item->lightSetIndex < static_cast<std::int64_t>(sceneData.lightSets.size())) {
                const VxLightSet& set = sceneData.lightSets[static_cast<std::size_t>(item->lightSetIndex)];
                for (const VxLight& light : set.lights)
                    setupLight(light);
                context.lightSet = set;
                lastLights = item->lightSetIndex;
            }
            item->program->bindTextures();
            context.index = item->object.attrs.index;
            if (workspace) {
                setMaterialUniforms(context, item->object, data, *workspace);
                data.setWorkspaceGlobals(*workspace);
                workspace->computeAllOutputs();
                workspace->sendChangedUniforms();
            }
            item->object.solid->draw(context);
            ++_counts.drawn;
            vgl.useProgram(nullptr);
            gl.useProgram(0);
        }
        // Enabled again because a flush on the way turns the test off.
        if (scissored) {
            gl.enable(GLe::kScissorTest);
            scissorTo(plan.batchBoxes.back());
        }
        compositor.endDrawToFBO();
        gl.disable(GLe::kScissorTest);
    }
    compositor.renderResults();
    unbindAllTextures();
}

// Maps a model-space point to window coordinates, with depth from 0 to 1 between the near and far
// planes. In a viewport of 800 × 600 at 0, 0, a point at 0.5, 0 after the division by w lands at
// 600, 300.
KWVector3<double> project(const double point[3], const KWMatrix44Tmpl<double>& modelView,
                          const KWMatrix44Tmpl<double>& projection, const std::int32_t viewport[4])
{
    const KWVector4<double> c =
        (projection * modelView).transform(KWVector4<double>(point[0], point[1], point[2], 1.0));
    return KWVector3<double>((c.x / c.w + 1) * viewport[2] * 0.5 + viewport[0],
                             (c.y / c.w + 1) * viewport[3] * 0.5 + viewport[1], (c.z / c.w + 1) * 0.5);
}

void unbindAllTextures()
{
    Rasterine::GL gl;
    // The number of units is asked for once, on the first call, which needs a current context. It
    // is raised to at least 1 so that unit 0 is cleared in any case.
    static const int units = [&gl] {
        int n = 0;
        gl.getIntegerv(GLe::kMaxTextureUnits, &n);
        return std::max(n, 1);
    }();
    for (int unit = units - 1; unit >= 0; --unit) {
        gl.activeTexture(GLe::kTexture0 + static_cast<unsigned>(unit));
        gl.bindTexture(GLe::kTexture2D, 0);
        gl.bindTexture(GLe::kTextureCubeMap, 0);
        gl.disable(GLe::kTexture2D);
        gl.disable(GLe::kTextureCubeMap);
    }
    // Leaves unit 0 active, so later code that binds without choosing a unit works on the first
    // one.
    gl.activeTexture(GLe::kTexture0);
}
