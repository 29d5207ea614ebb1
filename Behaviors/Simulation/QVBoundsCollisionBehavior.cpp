/*
 * Keeps a simulated object inside a box centred on the origin by correcting the state that a
 * simulation step has produced. handleCollisions samples the edges, elasticity and size at that
 * state's time, asks TestsCorners whether to test an element's corners or a single point, then
 * edits position and velocity in place. The box size is taken from the first scene met through
 * either didAdd method, unless a file read came first; _sceneSizeTaken records both cases. The key
 * table, the _edges array and the child IDs share one edge order, so they must change together.
 */
#include "QVBoundsCollisionBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSimulatedSystem.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <typeinfo>

namespace {

// The text layer's factory: a text layer without a simulated system of its
// own is tested by its corners like any other element.
constexpr KWUUID kBcTextLayoutClassID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};

// Entry i names the channel held in _edges[i], whose child ID is i + 1: Top is entry 2 with ID 3.
// handleCollisions unpacks the edges in this same order.
const char* const kBcEdgeKeys[6] = {
    "Bounds Collision Behavior Left Active",   "Bounds Collision Behavior Right Active",
    "Bounds Collision Behavior Top Active",    "Bounds Collision Behavior Bottom Active",
    "Bounds Collision Behavior Back Active",   "Bounds Collision Behavior Front Active",
};

} // namespace

QVBoundsCollisionBehavior::QVBoundsCollisionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVCollisionBehavior(factory, name, objectID)
{
    // bindChannels finds these channels again by ID and type after a copy, so changing either one
    // here alone makes the copy constructor throw.
    QVChannelFolder* root = getRootChannel();
    _elasticity =
        new QVChannelPercent(1.0, QVLocalizedString("Bounds Collision Behavior Elasticity"), root, kElasticityID, 0);
    _wrap = new QVChannelBool(false, KWString("Channel Wrap"), root, kWrapID, 0);
    _activeEdges = new QVChannelFolder(nullptr, QVLocalizedString("Bounds Collision Behavior Active Edges"), root,
                                       kActiveEdgesID, 0);
    for (int i = 0; i < 6; ++i)
        _edges[i] = new QVChannelBool(true, QVLocalizedString(kBcEdgeKeys[i]), _activeEdges, std::uint32_t(i + 1), 0);
    _width = new QVChannelDouble(100.0, QVLocalizedString("Bounds Collision Behavior Width"), root, kWidthID, 0);
    _height = new QVChannelDouble(100.0, QVLocalizedString("Bounds Collision Behavior Height"), root, kHeightID, 0);
    _depth = new QVChannelDouble(100.0, QVLocalizedString("Bounds Collision Behavior Depth"), root, kDepthID, 0);
    // The flag is changed before the state is saved as default, so that the saved state includes
    // it; the edges below follow the same order.
    _wrap->setFlag(kQVChannelFlagHidden);
    _wrap->saveStateAsDefault();
    for (QVChannelBool* edge : _edges) {
        edge->resetFlag(kQVChannelFlagInHUD);
        edge->saveStateAsDefault();
    }
    // A minimum of 0 keeps the low edge from passing the high one: a width of -100 would put the
    // left edge at 50 and the right edge at -50.
    for (QVChannelDouble* c : {_width, _height, _depth}) {
        c->setMin(0.0);
        c->setSliderMax(1000.0);
    }
}

QVBoundsCollisionBehavior::QVBoundsCollisionBehavior(QVBoundsCollisionBehavior& source, std::uint32_t copyFlags)
    : QVCollisionBehavior(source, copyFlags), _sceneSizeTaken(source._sceneSizeTaken)
{
    // The base copy has to bring the channels along first; this only points the members at them.
    // Because _sceneSizeTaken is copied too, a copy added to another scene keeps the size its
    // source took.
    bindChannels();
}

QVBoundsCollisionBehavior::~QVBoundsCollisionBehavior() = default;

void QVBoundsCollisionBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _elasticity = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kElasticityID));
    _wrap = dynamic_cast<QVChannelBool*>(root->getChildWithID(kWrapID));
    _activeEdges = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kActiveEdgesID));
    _width = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kWidthID));
    _height = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kHeightID));
    _depth = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDepthID));
    // A missing or wrongly typed channel ends the copy here, which lets the other methods use the
    // pointers without null checks.
    if (!_elasticity || !_wrap || !_activeEdges || !_width || !_height || !_depth)
        throw std::bad_cast();
    for (int i = 0; i < 6; ++i) {
        _edges[i] = dynamic_cast<QVChannelBool*>(_activeEdges->getChildWithID(std::uint32_t(i + 1)));
        if (!_edges[i])
            throw std::bad_cast();
    }
}

QVBehavior& QVBoundsCollisionBehavior::operator=(const QVBehavior& other)
{
    QVCollisionBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVBoundsCollisionBehavior&>(other);
    if (&source == this)
        return *this;
    _elasticity->assign(source._elasticity);
    _wrap->assign(source._wrap);
    _activeEdges->assign(source._activeEdges);
    for (int i = 0; i < 6; ++i)
        _edges[i]->assign(source._edges[i]);
    _width->assign(source._width);
    _height->assign(source._height);
    _depth->assign(source._depth);
    return *this;
}

void QVBoundsCollisionBehavior::copySceneDimensionsToChans(QVScene* scene)
{
    // A null scene leaves the flag unset, so a later call with a real scene can still take the
    // size.
    if (_sceneSizeTaken || !scene)
        return;
    const QVSceneSettings& settings = scene->getSettings();
    // The frame size is made the default before the reset, so the reset yields it instead of 100.
    // A 1920 by 1080 scene puts the side edges at -960 and 960, and the bottom and top at -540 and
    // 540. Depth keeps its own value.
    _width->setDefaultValue(double(settings.width));
    _width->reset();
    _height->setDefaultValue(double(settings.height));
    _height->reset();
    _sceneSizeTaken = true;
}

void QVBoundsCollisionBehavior::didAddToNode(QVSceneNode* node)
{
    QVCollisionBehavior::didAddToNode(node);
    // If getScene gives null here, the size is left for didAddSceneNodeToScene to take.
    if (node)
        copySceneDimensionsToChans(node->getScene());
}

void QVBoundsCollisionBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVCollisionBehavior::didAddSceneNodeToScene(scene);
    copySceneDimensionsToChans(scene);
}

bool QVBoundsCollisionBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // Set so that joining a scene after the read does not replace the Width and Height that were
    // read.
    _sceneSizeTaken = true;
    return QVCollisionBehavior::parseEnd(stream);
}

bool QVBoundsCollisionBehavior::TestsCorners(QVTransformNode* node)
{
    // A null node fails this cast as well and is tested as a point.
    if (!dynamic_cast<QVElement*>(node))
        return false;
    if (!node->isSimulationGroup())
        return true;
    const QVFactory* factory = node->getFactory();
    // Of the simulation groups, only text layers can still be tested by their corners.
    if (!factory || !factory->isKindOfClass(kBcTextLayoutClassID))
        return false;
    // A text layer whose glyphs another visible simulation behaviour moves
    // one by one is tested as a point.
    QVSimulatedSystem* system = node->getSimulatedSystem();
    if (!system)
        return true;
    std::vector<QVSimulationBehavior*> behaviors;
    system->simGetAllBehaviors(behaviors);
    // Hidden behaviours and other bounds collisions do not count; one visible behaviour of another
    // kind is enough to make the layer a point.
    for (QVSimulationBehavior* b : behaviors)
        if (!b->isHidden() && !dynamic_cast<QVBoundsCollisionBehavior*>(b))
            return false;
    return true;
}

void QVBoundsCollisionBehavior::handleCollisions(QVTransformNode* node, QVSimulationState*, QVSimulationState* next,
                                                 bool, bool* stop)
{
    const CMTime& t = next->time;
    bool on[6];
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        on[i] = _edges[i]->getValueAsDouble(t) != 0.0;
        any = any || on[i];
    }
    if (!any)
        return;
    if (stop)
        *stop = false;
    const bool left = on[0], right = on[1], top = on[2], bottom = on[3], back = on[4], front = on[5];
    const double e = _elasticity->getValueAsDouble(t);
    const double w = _width->getValueAsDouble(t);
    const double h = _height->getValueAsDouble(t);
    const double d = _depth->getValueAsDouble(t);
    const double hw = w / 2, hh = h / 2, hd = d / 2;
    KWVector3<double>& p = next->position;
    KWVector3<double>& v = next->velocity;

    if (TestsCorners(node)) {
        KWVector3<double> c[4];
        next->getTransformedCorners(dynamic_cast<QVElement*>(node), &c[0], &c[1], &c[2], &c[3]);
        // Rotation can make any corner the outermost one, so the extent on each axis is taken over
        // all four.
        KWVector3<double> lo = c[0], hi = c[0];
        for (const KWVector3<double>& k : c) {
            lo = KWVector3<double>(std::min(lo.x, k.x), std::min(lo.y, k.y), std::min(lo.z, k.z));
            hi = KWVector3<double>(std::max(hi.x, k.x), std::max(hi.y, k.y), std::max(hi.z, k.z));
        }
        const auto axis = [e](double size, double low, double high, double half, bool lowOn, bool highOn,
                              double& position, double& velocity) {
            // An element as large as the box is left alone on this axis. If it were 120 wide in a
            // box of 100, pushing its left side in to -50 would leave its right side at 70, past
            // the edge at 50.
            if (!(size > high - low))
                return;
            // The position moves by the overshoot, not onto the edge, because it need not lie on
            // the element's outline. With half 50 and corners from -60 to -20, it moves by 10 and
            // the low side lands on -50; at elasticity 0.5 a velocity of -80 becomes 40.
            if (lowOn && low < -half) {
                position += -half - low;
                velocity = -e * velocity;
            } else if (highOn && high > half) {
                position += half - high;
                velocity = -e * velocity;
            }
        };
        axis(w, lo.x, hi.x, hw, left, right, p.x, v.x);
        axis(h, lo.y, hi.y, hh, bottom, top, p.y, v.y);
        axis(d, lo.z, hi.z, hd, back, front, p.z, v.z);
        return;
    }
    // The comparison is strict, so a point resting exactly on the edge does not have its velocity
    // reversed again at the next step.
    const auto clampLow = [e](bool edgeOn, double edge, double& position, double& velocity) {
        if (edgeOn && position < edge) {
            position = edge;
            velocity = -e * velocity;
        }
    };
    const auto clampHigh = [e](bool edgeOn, double edge, double& position, double& velocity) {
        if (edgeOn && position > edge) {
            position = edge;
            velocity = -e * velocity;
        }
    };
    clampLow(left, -hw, p.x, v.x);
    clampLow(bottom, -hh, p.y, v.y);
    clampLow(back, -hd, p.z, v.z);
    clampHigh(right, hw, p.x, v.x);
    clampHigh(top, hh, p.y, v.y);
    clampHigh(front, hd, p.z, v.z);
}
