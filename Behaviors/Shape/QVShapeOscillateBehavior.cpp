/*
 * Moves shape vertices towards and away from a centre by a periodic wave. A read of one vertex
 * coordinate enters solveNode, which takes both incoming coordinates from the previous behaviour,
 * finds the centre and the wave value for that time, and scales the vertex's distance from the
 * centre. The result for X and Y goes into the vertex cache, so the read of the other coordinate
 * can be answered from there. The settings live in channels under the root folder; the members are
 * plain pointers to them that must be bound before other methods run.
 */
#include "QVShapeOscillateBehavior.h"

#include <Behaviors/Parameter/BHParameterSupport.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <cmath>
#include <memory>
#include <typeinfo>

namespace {


/// A position setting that starts at (x, y), kept out of the heads-up
/// display.
QVChannelPosition* makePoint(const char* key, QVChannelFolder* root, std::uint32_t id, double x, double y)
{
    auto* point = new QVChannelPosition(QVLocalizedString(key), root, id, 0);
    point->setDefaultValue(x, y);
    point->reset();
    point->resetFlag(kQVChannelFlagInHUD, false);
    // Comes last so that it sees both the position and the cleared heads-up display flag.
    point->saveStateAsDefault();
    return point;
}

// Below this difference a baseline counts as vertical or horizontal, and a vertex as lying on its
// centre. Each of these differences would otherwise end up as a divisor in solveNode.
constexpr double kOnLine = 0.0000001;

} // namespace

QVShapeOscillateVertexCacheEntry::~QVShapeOscillateVertexCacheEntry() = default;

QVShapeOscillateBehavior::QVShapeOscillateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVShapeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _shape = new QVChannelEnum(0, QVLocalizedString("Shape Oscillate Behavior Wave Shape Enum"),
                               QVLocalizedString("Shape Oscillate Behavior Wave Shape"), root, kWaveShapeID, 0);
    _phase = new QVChannelDouble(0.0, QVLocalizedString("Shape Oscillate Behavior Phase"), root, kPhaseID, 0);
    _amplitude =
        new QVChannelDouble(100.0, QVLocalizedString("Shape Oscillate Behavior Amplitude"), root, kAmplitudeID, 0);
    _speed = new QVChannelDouble(10.0, QVLocalizedString("Shape Oscillate Behavior Speed"), root, kSpeedID, 0);
    _alternate = new QVChannelBool(true, QVLocalizedString("Shape Oscillate Behavior Alternate Phase"), root,
                                   kAlternatePhaseID, 0);
    _around =
        new QVChannelEnum(0, QVLocalizedString("Shape Oscillate Behavior Oscillate Around Enum"),
                          QVLocalizedString("Shape Oscillate Behavior Oscillate Around"), root, kOscillateAroundID, 0);
    _around->resetFlag(kQVChannelFlagInHUD, false);
    _around->saveStateAsDefault();
    _basePoint = makePoint("Shape Oscillate Behavior Base Point", root, kBasePointID, 0, 0);
    _baselineStart = makePoint("Shape Oscillate Behavior Baseline Start", root, kBaselineStartID, -300, 0);
    _baselineEnd = makePoint("Shape Oscillate Behavior Baseline End", root, kBaselineEndID, 300, 0);
    // Off for a new behaviour. When it is on, solveNode reads phase and amplitude at a time
    // reduced by the behaviour's own offset.
    _hidden = new QVChannelBool(false, KWString("Hidden Channel"), root, kHiddenID, kQVChannelFlagHidden);
}

QVShapeOscillateBehavior::QVShapeOscillateBehavior(QVShapeOscillateBehavior& source, std::uint32_t copyFlags)
    : QVShapeBehavior(source, copyFlags)
{
    bindChannels();
}

QVShapeOscillateBehavior::~QVShapeOscillateBehavior() = default;

// Finds the channels by ID after a copy. A missing ID or a channel of another type leaves a null
// pointer, and solveNode and operator= use the pointers without testing them, so the IDs and types
// here must match those of the first constructor.
void QVShapeOscillateBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _shape = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kWaveShapeID));
    _phase = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kPhaseID));
    _amplitude = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kAmplitudeID));
    _speed = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kSpeedID));
    _alternate = dynamic_cast<QVChannelBool*>(root->getChildWithID(kAlternatePhaseID));
    _around = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kOscillateAroundID));
    _basePoint = dynamic_cast<QVChannelPosition*>(root->getChildWithID(kBasePointID));
    _baselineStart = dynamic_cast<QVChannelPosition*>(root->getChildWithID(kBaselineStartID));
    _baselineEnd = dynamic_cast<QVChannelPosition*>(root->getChildWithID(kBaselineEndID));
    _hidden = dynamic_cast<QVChannelBool*>(root->getChildWithID(kHiddenID));
}

QVShapeOscillateBehavior& QVShapeOscillateBehavior::operator=(const QVBehavior& other)
{
    QVShapeBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVShapeOscillateBehavior&>(other);
    _shape->assign(source._shape);
    _phase->assign(source._phase);
    _amplitude->assign(source._amplitude);
    _speed->assign(source._speed);
    _alternate->assign(source._alternate);
    _around->assign(source._around);
    _basePoint->assign(source._basePoint);
    _baselineStart->assign(source._baselineStart);
    _baselineEnd->assign(source._baselineEnd);
    // The timing mode travels with the settings; without it the same phase and amplitude keys
    // could be read at different times in the two behaviours.
    _hidden->assign(source._hidden);
    return *this;
}

bool QVShapeOscillateBehavior::affectsChannel(QVChannelBase* channel)
{
    return channel && channel->getID() == QVChannelVertexFolder::kValueID;
}

double QVShapeOscillateBehavior::waveFunc(double x) const
{
    return bhparam::waveValue(_shape->getValueAsInt(kCMTimeZero), x);
}

int QVShapeOscillateBehavior::getRangesPerCycle() const
{
    return bhparam::rangesPerCycle(_shape->getValueAsInt(kCMTimeZero));
}

QVShapeBehaviorVertexCacheEntry* QVShapeOscillateBehavior::createVertexCacheEntry(int, const CMTime& t)
{
    return new QVShapeOscillateVertexCacheEntry(t);
}

QVShapeBehaviorVertexCacheEntry* QVShapeOscillateBehavior::createVertexCacheEntryCopy(
    QVShapeBehaviorVertexCacheEntry* entry)
{
    auto* own = dynamic_cast<QVShapeOscillateVertexCacheEntry*>(entry);
    if (!own)
        return nullptr;
    // The constructor takes just the time, so the point and the generation are copied by hand. A
    // field added to the entry has to be added here too.
    auto* copy = new QVShapeOscillateVertexCacheEntry(own->time);
    copy->x = own->x;
    copy->y = own->y;
    copy->generation = own->generation;
    return copy;
}

// Gives the moved coordinate itself, not an amount to add to the input. The input is returned
// unchanged when the behaviour does not apply or a needed object is missing.
double QVShapeOscillateBehavior::solveNode(QVChannelBase* channel, const CMTime& time, double, double input)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape || !channel)
        return input;
    // The behaviour's extent and settings are in the scene's time; the
    // shape's channels are read at the time they were asked at.
    const CMTime local = KW_CMTimeSaferAdd(time, shape->getRootChannel()->getTimeOffset());
    if (!isActiveAtTime(local, false, true, true))
        return input;
    CMTime p = local;
    // With a local time of 50 frames and an own offset of 20, p is frame 30. The centre points are
    // still read at local.
    if (_hidden->getValueAsDouble(kCMTimeZero) != 0)
        p = KW_CMTimeSaferSubtract(local, getRootChannel()->getTimeOffset());
    if (!affectsChannel(channel))
        return input;
    const KWTimeRange extent = getTimeExtent();
    const CMTime start = extent.start;
    // The last frame lies one frame before the end of the extent: a start at 10 with a duration of
    // 20 frames gives 29.
    const CMTime last =
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), getFrameDuration());
    const int vertex = shape->getVertexIndexForChannel(channel);
    if (!isVertexAffectedByBehavior(vertex))
        return input;
    QVChannelVertexFolder* xFolder = shape->getVertexFolder(std::size_t(vertex), false);
    QVChannelVertexFolder* yFolder = shape->getVertexFolder(std::size_t(vertex), true);
    auto* xChannel = xFolder ? dynamic_cast<QVChannel*>(xFolder->getChildWithID(QVChannelVertexFolder::kValueID))
                             : nullptr;
    auto* yChannel = yFolder ? dynamic_cast<QVChannel*>(yFolder->getChildWithID(QVChannelVertexFolder::kValueID))
                             : nullptr;
    if (!xChannel || !yChannel)
        return input;

    // The entry handed back belongs to this call, hence the unique_ptr. Vertex and scene time form
    // the key, so both coordinates of a vertex find the same entry.
    if (std::unique_ptr<QVShapeBehaviorVertexCacheEntry> cached{getVertexCacheEntry(vertex, local)}) {
        auto* own = dynamic_cast<QVShapeOscillateVertexCacheEntry*>(cached.get());
        if (own && channel == xChannel)
            return own->x;
        if (own && channel == yChannel)
            return own->y;
        return input;
    }
    std::unique_ptr<QVShapeBehaviorVertexCacheEntry> made{createVertexCacheEntry(vertex, local)};
    if (!made)
        return input;
    // Stamped before anything is read: a flush meanwhile keeps it out.
    made->generation = getVertexCacheGeneration();

    // The input holds just one coordinate, while the centre and the distance need both, so both
    // are solved up to the previous behaviour. They are read at the time that was asked for, not
    // at local, because they are the shape's own channels.
    const double px = solveNodeFromPreviousBehavior(xChannel, time);
    const double py = solveNodeFromPreviousBehavior(yChannel, time);
    double cx = 0;
    double cy = 0;
    if (_around->getValueAsInt(kCMTimeZero) == 0) {
        cx = _basePoint->getX().getValueAsDouble(local);
        cy = _basePoint->getY().getValueAsDouble(local);
    } else {
        const double x0 = _baselineStart->getX().getValueAsDouble(local);
        const double y0 = _baselineStart->getY().getValueAsDouble(local);
        const double x1 = _baselineEnd->getX().getValueAsDouble(local);
        const double y1 = _baselineEnd->getY().getValueAsDouble(local);
        // On a vertical baseline the slope would divide by zero. The foot then has the line's x
        // and the vertex's y: a line at x = 5 and a vertex (8, 3) give (5, 3). Two coinciding
        // baseline points also end up here.
        if (std::fabs(x1 - x0) < kOnLine) {
            cx = x1;
            cy = py;
        } else if (std::fabs(y1 - y0) < kOnLine) {
            cx = px;
            cy = y1;
        } else {
            // The foot of the perpendicular from the vertex onto the line.
            const double m = (y1 - y0) / (x1 - x0);
            // k is the slope of the perpendicular; the horizontal case was taken out above because
            // m would be 0 here. For the line through (0, 0) and (10, 10) and a vertex (4, 0), m
            // is 1 and k is -1, so cx = (0 + 4 - 0) / 2 = 2 and cy = 0 + 4 - 2 = 2.
            const double k = -1 / m;
            cx = (py - px * k - (y0 - x0 * m)) / (m - k);
            cy = py - px * k + k * cx;
        }
    }
    const double dx = px - cx;
    const double dy = py - cy;
    const double r = std::sqrt(dx * dx + dy * dy);

    CMTime now = local;
    // Keeps the wave time within the first and last frame, so a time outside them gets the wave of
    // the nearer end.
    if (now < start)
        now = start;
    else if (last < now)
        now = last;
    const double phase = _phase->getValueAsDouble(p);
    const double amplitude = _amplitude->getValueAsDouble(p);
    const int waveShape = _shape->getValueAsInt(kCMTimeZero);
    double x = bhparam::wavePhase(*_speed, waveShape, start, now, p, phase);
    // Leaves the fraction of a cycle: 2.25 becomes 0.25, and -0.25 becomes 0.75 by the correction
    // that follows.
    x -= std::trunc(x);
    if (x < 0)
        x += 1;
    // An infinite phase has become NaN in the subtraction, and NaN passes the comparison with 0
    // unnoticed, so this test has to follow the wrapping.
    if (!std::isfinite(x))
        x = 0;
    double a = amplitude * bhparam::waveValue(waveShape, x);
    // Vertices count from 0, so vertices 1, 3 and 5 get the opposite sign.
    if (vertex % 2 == 1 && _alternate->getValueAsDouble(kCMTimeZero) != 0)
        a = -a;
    // A vertex on the centre has no direction to move in.
    if (std::fabs(r) < kOnLine)
        return input;
    // Scales the vector from the centre so that its length becomes r + a. With the centre at (0,
    // 0), a vertex (3, 4) and a = 10, r is 5 and s is 3, which gives (9, 12) at distance 15. With
    // a = -10, s is -1 and the vertex passes through the centre to (-3, -4).
    const double s = (a + r) / r;
    const double nx = cx + dx * s;
    const double ny = cy + dy * s;
    if (auto* own = dynamic_cast<QVShapeOscillateVertexCacheEntry*>(made.get())) {
        own->x = nx;
        own->y = ny;
    }
    const double result = channel == xChannel ? nx : ny;
    // The cache takes over the entry, so the result was picked from the local values before this
    // call.
    addVertexCacheEntry(vertex, made.release());
    return result;
}

void QVShapeOscillateBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    const int around = _around->getValueAsInt(kCMTimeZero);
    bhparam::forBehaviorsShownTogether<QVShapeOscillateBehavior>(
        behaviors, around, [](QVShapeOscillateBehavior& o) { return o._around->getValueAsInt(kCMTimeZero); },
        [around](QVShapeOscillateBehavior& o, bool shared) {
            // When the behaviours do not share the setting, this one's value says nothing about
            // the others, so all three points are shown.
            bhparam::showChannel(o._basePoint, !shared || around == 0);
            bhparam::showChannel(o._baselineStart, !shared || around != 0);
            bhparam::showChannel(o._baselineEnd, !shared || around != 0);
        });
}

// Oscillate Around decides which point channels are visible, so a change to it alters the list of
// controls.
bool QVShapeOscillateBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == _around; }

bool QVShapeOscillateBehavior::parseBegin(KWSerializerReadStream& stream)
{
    // Done before the base starts parsing, so the older timing is already on while the base reads.
    if (bhparam::isFileBeforeVersion5_7(stream))
        _hidden->setValue(kCMTimeZero, 1.0);
    return QVShapeBehavior::parseBegin(stream);
}
