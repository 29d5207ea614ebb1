/*
 * Turns a stream of flat objects, 3D objects and groups into one layered scene below a world root.
 * Objects go into the top group of a stack. Before adding, add2d and add3d check the open
 * partition and, when the kind of content changes, replace the stack with copies of the caller's
 * groups. A 3D run gets its own scene, image source and geode, so flat layers that follow need
 * fresh groups placed after that geode. A requested split waits in _needsNewPartition until
 * something arrives. Rendering comes last, because the world root can change while building.
 */
#include <Vantrix/VxGraphBuilder.h>

#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxDebug.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSolidRendererImageSource.h>

#include <kernwell/KWException.h>
#include <kernwell/KWPrint.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

// Asked once, on first use: whether VANTRIX_DEBUG lists "VxGraphBuilder".
bool graphBuilderDebug()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // later changes to the environment variable have no effect.
    static const bool on = vxDebug("VxGraphBuilder");
    return on;
}

// Holds the console lock while tracing is on; takes nothing otherwise.
class GraphBuilderTraceLock {
public:
    GraphBuilderTraceLock()
    {
        if (graphBuilderDebug())
            _lock.emplace(KWConsoleLock());
    }

private:
    // Empty while tracing is off. The mutex is recursive, so graphBuilderTraceLine can lock it
    // again on the thread that already holds it here.
    std::optional<std::unique_lock<std::recursive_mutex>> _lock;
};

// Writes one whole line to the standard error stream under the console lock.
void graphBuilderTraceLine(const std::string& line)
{
    // Writing and flushing under one lock keeps lines from different threads from mixing.
    std::lock_guard<std::recursive_mutex> lock(KWConsoleLock());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Eight lower-case hexadecimal digits of the low 32 bits of the address.
std::string graphBuilderIdentity(const void* object)
{
    char text[9];
    // The mask drops the upper half of a 64-bit address: 0x7f00001a2b becomes "00001a2b". Two
    // objects can therefore share an identity in the trace. The buffer holds the eight digits and
    // the terminator.
    std::snprintf(text, sizeof text, "%08x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object) & 0xffffffffu));
    return text;
}

std::string graphBuilderQuoted(const VxSceneObject& object)
{
    return std::string("\"") + object.name.c_str() + "\"";
}

template <class T>
void graphBuilderAppend(KWArray<T>& array, const T& value)
{
    // Grows the capacity ahead of the count so that repeated appends seldom reallocate: a full
    // array of fewer than 4 entries goes to capacity 8, a full one of 8 goes to 16.
    const int count = array.count();
    if (count == array.capacity())
        array.resize(count + 1, count < 4 ? 8 : 2 * count);
    else
        array.resize(count + 1, array.capacity());
    array[count] = value;
}

} // namespace

// --- Construction ----------------------------------------------------------------------------------

VxGraphBuilder::VxGraphBuilder(const KWPtr<VxGroup>& root, const VxAASettings& aaSettings)
    : _aaSettings(aaSettings)
{
    // Checked before any member or the root itself is touched.
    if (!root)
        throw KWNullPointerException();
    _worldRoot = root;
    root->compositeOrder = 0;
    _compositeOrder = 1;
    // The root is pushed without being added as a child, so it uses up no number and the first
    // object added gets order 1.
    startInsertingIntoGroup(root);
}

VxGraphBuilder::VxGraphBuilder(const VxGraphBuilder& other)
    : _aaSettings(other._aaSettings)
{
    // _worldRoot is still empty here, so the new partition group starts without children and
    // becomes the world root. The first copy made below is then hung under it. Without a partition
    // group, the first copy is the world root itself.
    if (other._partitionGroup)
        createPartition();
    KWPtr<VxGroup> previous = _partitionGroup;
    // Projection groups are copied too and marked as the caller's own, so in the new builder each
    // copied entry takes one endInsertingIntoGroup to leave.
    for (const VxGraphBuilderGroup& entry : other._stack) {
        KWPtr<VxGroup> copy = entry.group->createCopyWithJustLights(false);
        copy->compositeOrder = getAndIncrementCompositeOrder();
        push(copy, false);
        if (!_worldRoot)
            _worldRoot = copy;
        if (previous)
            previous->addChild(KWPtr<VxSceneObject>(copy));
        previous = copy;
    }
}

VxGraphBuilder::~VxGraphBuilder() = default;

// --- Building --------------------------------------------------------------------------------------

void VxGraphBuilder::push(const KWPtr<VxGroup>& group, bool synthesised)
{
    graphBuilderAppend(_stack, VxGraphBuilderGroup{group, synthesised});
}

void VxGraphBuilder::startInsertingIntoGroup(const KWPtr<VxGroup>& group)
{
    push(group, false);
    traceStack("startInsertingIntoGroup: ");
}

void VxGraphBuilder::addGroupAndMakeCurrent(const KWPtr<VxGroup>& group)
{
    // The group is added while its parent is still on top of the stack; pushing it first would
    // make it its own child.
    addGroup(group);
    startInsertingIntoGroup(group);
}

void VxGraphBuilder::addGroup(const KWPtr<VxGroup>& group)
{
    // Only a requested split is handled here. An open 3D partition stays open, so a group that
    // arrives during a 3D run becomes part of that 3D scene.
    if (_needsNewPartition)
        makeNewPartition(true);
    addChild(KWPtr<VxSceneObject>(group));
}

void VxGraphBuilder::endInsertingIntoGroup()
{
    // Keeps the "leaving" line and the stack line of one call together in the trace.
    GraphBuilderTraceLock lock;
    // Pops until one of the caller's groups has gone. With the stack [A, P, projection, N], the
    // first call removes N alone and the second removes both the projection group and P. On an
    // empty stack nothing is popped.
    while (_stack.count() > 0) {
        // Taken as a copy, since the slot is gone after the resize.
        const VxGraphBuilderGroup popped = _stack[_stack.count() - 1];
        _stack.resize(_stack.count() - 1, _stack.capacity());
        if (_3dContainer && popped.group.get() == _3dContainer.get()) {
            if (graphBuilderDebug())
                graphBuilderTraceLine("  leaving _3dgroup P7VxGroup " + graphBuilderQuoted(*popped.group) + "\n");
            // _3dGeode is kept, so get3dGeode still answers after the 3D container has been left.
            // The flag makes whatever comes next start in fresh groups.
            _current3dGroup.reset();
            _3dContainer.reset();
            _needsNewPartition = true;
        }
        if (!popped.synthesised)
            break;
    }
    traceStack("endInsertingIntoGroup: ");
}

void VxGraphBuilder::add2d(const KWPtr<VxSceneObject>& object)
{
    // Must run before addChild, which reads the top of the stack: a new partition swaps in
    // different groups.
    prepare2d();
    addChild(object);
    if (graphBuilderDebug())
        graphBuilderTraceLine("add2d: P13VxSceneObject " + graphBuilderQuoted(*object) + "\n");
}

void VxGraphBuilder::add3d(const KWPtr<VxSceneObject>& object, KWWorkingGamutValue workingGamut)
{
    // The empty camera sends a newly made geode to the partition group, even inside an
    // equirectangular group.
    prepare3d(workingGamut, KWPtr<const VxCamera>(), VxLightSet(), 0, 0, false);
    addChild(object);
    if (graphBuilderDebug())
        graphBuilderTraceLine("add3d: P13VxSceneObject " + graphBuilderQuoted(*object) + "\n");
}

void VxGraphBuilder::add3dFilter(VxImageFilter* filter, KWWorkingGamutValue workingGamut,
                                 const KWPtr<const VxCamera>& camera, const VxLightSet& lights, int width, int height,
                                 bool equirect)
{
    prepare3d(workingGamut, camera, lights, width, height, equirect);
    // _3dGeode is set at this point: prepare3d either has just made it or returned early because
    // _current3dGroup is set, and release3d clears those two together.
    _3dGeode->filters().append(filter);
}

void VxGraphBuilder::addChild(const KWPtr<VxSceneObject>& object)
{
    if (!object)
        throw KWNullPointerException();
    // A shared object takes its place from the group that places it: the
    // order it would have had is used up all the same, so every other
    // object's order is what it would be without sharing.
    const int order = getAndIncrementCompositeOrder();
    if (!object->sharedBetweenBuilds)
        object->compositeOrder = order;
    getCurrentInsertionGroup()->addChild(object);
}

void VxGraphBuilder::partitionWorld() { _needsNewPartition = true; }

void VxGraphBuilder::setLights(const VxLightSet& lights) { _lights = lights; }

void VxGraphBuilder::addLights(const VxLightSet& lights) { _lights.add(lights); }

int VxGraphBuilder::getAndIncrementCompositeOrder() { return _compositeOrder++; }

// --- Partitions ------------------------------------------------------------------------------------

KWPtr<VxGroup> VxGraphBuilder::createPartition()
{
    // At most one partition group exists per builder; later calls return the same one.
    if (_partitionGroup)
        return _partitionGroup;
    KWPtr<VxGroup> group = KWMakePtr<VxGroup>();
    group->setLayerOrder(true);
    // The old root becomes the first child of the new group, so layers built so far stay below
    // whatever is added next.
    KWPtr<VxGroup> previousRoot = _worldRoot;
    _partitionGroup = group;
    _worldRoot = group;
    if (previousRoot)
        group->addChild(KWPtr<VxSceneObject>(previousRoot));
    return group;
}

void VxGraphBuilder::release3d()
{
    _current3dGroup.reset();
    _3dGeode.reset();
}

// Replaces the stack with copies of the caller's groups. With attach, the chain of copies hangs
// below the partition group; without it, the bottom copy has no parent and prepare3d links the
// part it needs into the 3D scene.
void VxGraphBuilder::makeNewPartition(bool attach)
{
    _needsNewPartition = false;
    if (_current3dGroup)
        release3d();
    KWPtr<VxGroup> anchor;
    if (attach)
        anchor = createPartition();
    bool first = true;
    KWArray<VxGraphBuilderGroup> stack;
    for (const VxGraphBuilderGroup& entry : _stack) {
        // Projection groups belong to the 3D partition being left; prepare3d inserts a new one
        // when it needs it.
        if (entry.synthesised)
            continue;
        // Copies up to and including the first equirectangular group are made with true, those
        // above it with false.
        KWPtr<VxGroup> copy = entry.group->createCopyWithJustLights(first);
        if (dynamic_cast<Vx3DGroupForEquirect*>(copy.get()) != nullptr)
            first = false;
        // Copies take numbers as well. With unshared objects on a bare root, flat A gets 1; a 3D
        // object B then brings a root copy 2, the 3D group 3, the geode 4 and B itself 5; a flat C
        // brings another root copy 6 and gets 7.
        copy->compositeOrder = getAndIncrementCompositeOrder();
        if (anchor)
            anchor->addChild(KWPtr<VxSceneObject>(copy));
        anchor = copy;
        graphBuilderAppend(stack, VxGraphBuilderGroup{copy, false});
    }
    _stack = stack;
    traceStack(attach ? "makeNewPartition(true): " : "makeNewPartition(false): ");
}

void VxGraphBuilder::prepare2d()
{
    if (_current3dGroup) {
        release3d();
        makeNewPartition(true);
    } else if (_needsNewPartition) {
        makeNewPartition(true);
    }
}

void VxGraphBuilder::prepare3d(KWWorkingGamutValue workingGamut, const KWPtr<const VxCamera>& camera,
                               const VxLightSet& lights, int width, int height, bool equirect)
{
    // While a partition is open the arguments are ignored: the first call of a run decides gamut,
    // camera, lights and size.
    if (_current3dGroup && !_needsNewPartition)
        return;
    GraphBuilderTraceLock lock;

    // The equirectangular group the partition is rendered into, if any.
    KWPtr<VxGroup> enclosingEquirect;
    // Searched before makeNewPartition, which replaces the stack entries with copies. The geode
    // has to go into the group that already stands in the scene, not into its detached copy.
    if (camera) {
        for (const VxGraphBuilderGroup& entry : _stack) {
            if (dynamic_cast<Vx3DGroupForEquirect*>(entry.group.get()) != nullptr) {
                enclosingEquirect = entry.group;
                break;
            }
        }
    }

    makeNewPartition(false);

    _current3dGroup = KWMakePtr<VxGroup>();
    _current3dGroup->compositeOrder = getAndIncrementCompositeOrder();
    // Each partition gets light objects of its own, so a later setLights does not change
    // partitions already open.
    for (const VxLight& light : _lights.lights)
        _current3dGroup->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(light)));

    // The topmost projecting group.
    int p = -1;
    for (int i = _stack.count() - 1; i >= 0; --i) {
        if (_stack[i].group->project()) {
            p = i;
            break;
        }
    }

    // P → G → N replaces P → N; G wraps the rest of the hierarchy.
    KWPtr<VxGroup> projection = KWMakePtr<VxGroup>();
    KWPtr<VxGroup> projecting = p >= 0 ? _stack[p].group : KWPtr<VxGroup>();
    if (projecting) {
        if (const KWPtr<VxCamera> cam = projecting->camera()) {
            KWMatrix44Tmpl<double> scale;
            scale(0, 0) = cam->getPixelAspectRatio();
            projection->transform = scale;
        }
        projecting->addChild(KWPtr<VxSceneObject>(projection));
    }
    if (p + 1 < _stack.count()) {
        const KWPtr<VxGroup> next = _stack[p + 1].group;
        projection->addChild(KWPtr<VxSceneObject>(next));
        if (projecting)
            projecting->removeChild(KWPtr<VxSceneObject>(next));
    }
    // Adds an empty slot, then moves the entries above p up by one. With [A, P, N] and p = 1, N
    // moves from index 2 to 3 and the projection group takes index 2. When p was the top entry
    // nothing moves, and the projection group becomes the current insertion group.
    graphBuilderAppend(_stack, VxGraphBuilderGroup());
    for (int i = _stack.count() - 1; i > p + 1; --i)
        _stack[i] = _stack[i - 1];
    _stack[p + 1] = VxGraphBuilderGroup{projection, true};

    _3dContainer = projection;
    // Only the projection group and what lies above it enter the 3D scene. The groups up to p act
    // through the source's camera and scene transform instead.
    _current3dGroup->addChild(KWPtr<VxSceneObject>(projection));

    KWPtr<VxSolidRendererImageSource> source = KWMakePtr<VxSolidRendererImageSource>();
    source->setScene(KWPtr<VxSceneObject>(_current3dGroup));
    source->setWorkingGamut(workingGamut);
    if (p >= 0) {
        source->setCamera(projecting->camera());
        // Ends with the transform of group p and leaves out its view projection, since the source
        // receives that group's camera. Clearing the third column then removes the share of z in
        // the product.
        KWMatrix44Tmpl<double> m = combinedTransform(0, p);
        for (int r = 0; r < 4; ++r)
            m(r, 2) *= 0;
        source->setSceneTransform(m);
    }
    source->setAAType(_aaSettings.type);
    if (_aaSettings.type == 1)
        source->setMultisampleCount(_aaSettings.samples);
    if (_aaSettings.type == 4) {
        source->setSupersampling(static_cast<float>(_aaSettings.supersamples));
        source->setFilterKernel(_aaSettings.kernelType);
    }
    source->setShadowSetting(3);
    source->setMaxTextureSize(1024);

    // The geode is numbered before the 3D objects that follow, and after the flat layers that came
    // before.
    _3dGeode = KWMakePtr<VxGeode>(KWPtr<VxImageSource>(source));
    _3dGeode->compositeOrder = getAndIncrementCompositeOrder();

    if (!camera || !enclosingEquirect) {
        createPartition()->addChild(KWPtr<VxSceneObject>(_3dGeode));
    } else if (equirect) {
        KWPtr<Vx3DGroupForEquirect> group = KWMakePtr<Vx3DGroupForEquirect>(camera, lights, width, height);
        group->addChild(KWPtr<VxSceneObject>(_3dGeode));
        createPartition()->addChild(KWPtr<VxSceneObject>(group));
    } else {
        enclosingEquirect->addChild(KWPtr<VxSceneObject>(_3dGeode));
    }
    traceStack("prepare3d: ");
}

// For a = 0 and b = 1 this yields T(0)·VP(0)·T(1): the loop stops before the view projection of
// group b.
KWMatrix44Tmpl<double> VxGraphBuilder::combinedTransform(int a, int b) const
{
    KWMatrix44Tmpl<double> m;
    for (int i = a; i < _stack.count(); ++i) {
        const VxGroup& group = *_stack[i].group;
        m = m * group.transform;
        if (i == b)
            break;
        m = m * group.viewProjectionTransform();
    }
    return m;
}

// --- Queries ---------------------------------------------------------------------------------------

const KWPtr<VxGroup>& VxGraphBuilder::getCurrentInsertionGroup() const
{
    return _stack[_stack.count() - 1].group;
}

KWPtr<VxSceneObject> VxGraphBuilder::getLastChildInCurrentGroup() const
{
    const VxGroup& group = *getCurrentInsertionGroup();
    const int n = group.numChildren();
    return n > 0 ? group.child(n - 1) : KWPtr<VxSceneObject>();
}

KWMatrix44Tmpl<double> VxGraphBuilder::getCurrentLocalToWorld() const
{
    // View projections are left out here, unlike in combinedTransform, but the pixel aspect scale
    // of a projection group is included.
    KWMatrix44Tmpl<double> m;
    for (const VxGraphBuilderGroup& entry : _stack)
        m = m * entry.group->transform;
    return m;
}

// --- Finishing -------------------------------------------------------------------------------------

KWPtr<VxRenderer> VxGraphBuilder::render2d()
{
    KWPtr<VxRenderer> renderer = KWMakePtr<VxRenderer>();
    // Takes the world root as it is now. A partition group created later would not be part of this
    // renderer's scene.
    renderer->setScene(KWPtr<VxSceneObject>(_worldRoot));
    return renderer;
}

KWPtr<VxRendererBase> VxGraphBuilder::render() { return KWPtr<VxRendererBase>(render2d()); }

// --- Trace -----------------------------------------------------------------------------------------

std::string VxGraphBuilder::stackText() const
{
    std::string text;
    if (_partitionGroup) {
        text += graphBuilderIdentity(_partitionGroup.get()) + " " + graphBuilderQuoted(*_partitionGroup) + " (" +
                std::to_string(_partitionGroup->numChildren()) + ")";
    } else {
        text += "None";
    }
    text += " / ";
    for (int i = 0; i < _stack.count(); ++i) {
        const VxGraphBuilderGroup& entry = _stack[i];
        if (i > 0)
            text += ", ";
        text += graphBuilderIdentity(entry.group.get()) + " " + graphBuilderQuoted(*entry.group);
        if (entry.synthesised)
            text += " synth";
        text += " (" + std::to_string(entry.group->numChildren()) + ")";
    }
    return text;
}

void VxGraphBuilder::traceStack(const char* what) const
{
    // The text is built only when tracing is on, so an ordinary build does not pay for it.
    if (graphBuilderDebug())
        graphBuilderTraceLine(what + stackText() + "\n");
}
