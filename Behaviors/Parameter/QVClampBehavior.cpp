/*
 * Limits a channel's value to a lower bound, an upper bound or both, one time point at a time.
 * solveNode reads the choice and both bounds at the scene time of the sample, so keyframes on them
 * act during playback. The same choice decides which bounds the inspector shows:
 * isRebuildUIChannel names it as the channel that calls for a rebuild, and updateHiddenFlags sets
 * the flags for the behaviours shown together.
 */
#include "QVClampBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <typeinfo>

QVClampBehavior::QVClampBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // The default choice, 2, applies both bounds, here 0 and 10.
    _operation = new QVChannelEnum(2, QVLocalizedString("Clamp Behavior Operation Enum"),
                                   QVLocalizedString("Clamp Behavior Operation"), root, kOperationID, 0);
    // All three settings take keyframes, the choice too (the library makes
    // choice channels without).
    _operation->setKeyframable(true, false);
    _min = new QVChannelDouble(0.0, QVLocalizedString("Clamp Behavior Min"), root, kMinID, 0);
    _max = new QVChannelDouble(10.0, QVLocalizedString("Clamp Behavior Max"), root, kMaxID, 0);
}

QVClampBehavior::QVClampBehavior(const QVClampBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
    // The settings already exist in the copied root folder, so the members are pointed at them by
    // ID.
    QVChannelFolder* root = getRootChannel();
    _operation = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kOperationID));
    _min = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kMinID));
    _max = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kMaxID));
}

QVClampBehavior::~QVClampBehavior() = default;

QVClampBehavior& QVClampBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    // The other behaviour must be a clamp as well; the reference cast throws std::bad_cast for
    // another kind.
    const auto& source = dynamic_cast<const QVClampBehavior&>(other);
    _operation->assign(source._operation);
    _min->assign(source._min);
    _max->assign(source._max);
    return *this;
}

double QVClampBehavior::solveNode(unsigned, const CMTime& t, double, double value)
{
    // The incoming time is local to the affected channel, while the settings and the activity test
    // work in scene time.
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g))
        return value;
    const int op = _operation->getValueAsInt(g);
    const double lo = _min->getValueAsDouble(g);
    const double hi = _max->getValueAsDouble(g);
    double r = value;
    // Min is applied first and Max tests the result, so Max wins when they cross: with Min 20, Max
    // 10 and a value of 15, r becomes 20 and then 10. A NaN value fails both comparisons and
    // passes through unchanged.
    if ((op == 0 || op == 2) && r < lo)
        r = lo;
    if ((op == 1 || op == 2) && hi < r)
        r = hi;
    return r;
}

void QVClampBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel*)
{
    // The bounds are compared directly with the target's values, so they are shown in the way the
    // target shows its own.
    bhparam::takeInfo(_min, info);
    bhparam::takeInfo(_max, info);
}

bool QVClampBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == _operation; }

void QVClampBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    bool showMin = false;
    bool showMax = false;
    bool any = false;
    // The first pass collects what the whole selection needs and the second applies it to each
    // clamp, so one clamp at Min and another at Max leave both settings visible on both.
    for (QVBehavior* behavior : behaviors)
        if (auto* c = dynamic_cast<QVClampBehavior*>(behavior)) {
            any = true;
            // The choice can be animated, but visibility follows its value at time zero.
            const int op = c->_operation->getValueAsInt(kCMTimeZero);
            showMin = showMin || op == 0 || op == 2;
            showMax = showMax || op == 1 || op == 2;
        }
    if (!any)
        return;
    for (QVBehavior* behavior : behaviors)
        if (auto* c = dynamic_cast<QVClampBehavior*>(behavior)) {
            for (auto [channel, show] : {std::pair<QVChannelBase*, bool>{c->_min, showMin}, {c->_max, showMax}}) {
                if (show)
                    channel->resetFlag(kQVChannelFlagHiddenForNow, true);
                else
                    channel->setFlag(kQVChannelFlagHiddenForNow, true);
            }
        }
}
