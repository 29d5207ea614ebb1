/*
 * Computes how much of a text layer is typed on at a given time and feeds that into the layer's
 * own channels. Attachment finds the two layer channels by ID, then typeOnBehaviorDidLoad puts a
 * curve node on each; the type-on node gets its values from getTypeOn. The node pointers double as
 * the record of what is already installed, so loading may run again without adding a second node,
 * and willRemove clears them.
 */
#include <Letterloom/TXTypeOnBehavior.h>

#include <Letterloom/TXFadeOnCurveNode.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTypeOnCurveNode.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

#include <algorithm>
#include <typeinfo>

const KWUUID TXTypeOnBehavior::kFactoryID{0x4B1E7A02u, 0x6C3D41F5u, 0x9A0E5B17u, 0x2D8C4E61u};

TXTypeOnBehavior::TXTypeOnBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _start = new QVChannelPercent(0.0, QVLocalizedString("Text Type On Behavior Start"), root, kStartID, 2);
    _end = new QVChannelPercent(1.0, QVLocalizedString("Text Type On Behavior End"), root, kEndID, 2);
    _fadeOn = new QVChannelBool(false, QVLocalizedString("Text Type On Behavior Fade On"), root, kFadeOnID, 0);
    // getFadeOn samples this channel at time zero alone, so it must not vary over time.
    _fadeOn->setKeyframable(false, false);
}

TXTypeOnBehavior::TXTypeOnBehavior(const TXTypeOnBehavior& source, std::uint32_t copyFlags)
    : TXTextBehavior(source, copyFlags)
{
    // Only the three setting channels are bound. The layer channels and nodes stay null until the
    // copy is attached to a layer.
    bindChannels();
}

TXTypeOnBehavior::~TXTypeOnBehavior() = default;

void TXTypeOnBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _start = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kStartID));
    _end = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kEndID));
    _fadeOn = dynamic_cast<QVChannelBool*>(root->getChildWithID(kFadeOnID));
}

TXTypeOnBehavior& TXTypeOnBehavior::operator=(const QVBehavior& other)
{
    // The cast comes first, so that a std::bad_cast leaves this object unchanged.
    const auto& source = dynamic_cast<const TXTypeOnBehavior&>(other);
    TXTextBehavior::operator=(other);
    bindChannels();
    _start->assign(source._start);
    _end->assign(source._end);
    _fadeOn->assign(source._fadeOn);
    _layerTypeOnEnd = source._layerTypeOnEnd;
    _layerFadeIn = source._layerFadeIn;
    return *this;
}

void TXTypeOnBehavior::didAddToNode(QVSceneNode* node)
{
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    // Any other kind of node is ignored: the framework's step is skipped too, and no curve node is
    // made.
    if (!layer)
        return;
    QVChannelBehavior::didAddToNode(node);
    QVChannelFolder& folder = layer->getObjectFolder();
    _layerTypeOnEnd = dynamic_cast<QVChannel*>(folder.getDescendant(TXTextLayout::kTypeOnEndID));
    _layerFadeIn = dynamic_cast<QVChannel*>(folder.getDescendant(TXTextLayout::kTypeOnFadeInID));
    typeOnBehaviorDidLoad();
}

void TXTypeOnBehavior::typeOnBehaviorDidLoad()
{
    // Called on attachment and again from sceneNodeDidLoad. A node that exists is kept, and a
    // layer channel that was not found is passed over, so either half can be installed without the
    // other.
    if (!_typeOnNode && _layerTypeOnEnd) {
        _typeOnNode = new TXTypeOnCurveNode(this, _layerTypeOnEnd);
        _layerTypeOnEnd->appendCurveProcessingNode(_typeOnNode);
        didAddCurveNode(_typeOnNode);
        setAffectedChannel(_layerTypeOnEnd);
    }
    if (!_fadeOnNode && _layerFadeIn) {
        _fadeOnNode = new TXFadeOnCurveNode(this, _layerFadeIn);
        _layerFadeIn->appendCurveProcessingNode(_fadeOnNode);
        didAddCurveNode(_fadeOnNode);
        setAffectedChannel(_layerFadeIn);
    }
}

void TXTypeOnBehavior::sceneNodeDidLoad() { typeOnBehaviorDidLoad(); }

void TXTypeOnBehavior::willRemove()
{
    // The nodes go before clearChannels and the framework's removal, while the record that
    // dropNode searches is still filled. Each pointer is then nulled, so that a later attachment
    // makes a new node.
    dropNode(_typeOnNode, _layerTypeOnEnd);
    _typeOnNode = nullptr;
    dropNode(_fadeOnNode, _layerFadeIn);
    _fadeOnNode = nullptr;
    clearChannels();
    QVChannelBehavior::willRemove();
}

void TXTypeOnBehavior::dropNode(QVBehaviorCurveNode* node, QVChannel* channel)
{
    if (!node)
        return;
    // A node must be deleted by one route only. If the framework has it on record, removal goes
    // through removeCurveNode, so that the record does not keep a dangling pointer; otherwise the
    // channel deletes it.
    const auto& recorded = getCurveNodes();
    if (std::find(recorded.begin(), recorded.end(), node) != recorded.end())
        removeCurveNode(node);
    else if (channel)
        channel->deleteCurveProcessingNode(node);
}

QVBehaviorCurveNode* TXTypeOnBehavior::createCurveNode(QVChannel* channel)
{
    // The node is not stored in _typeOnNode, so the check in typeOnBehaviorDidLoad takes no
    // account of it.
    return new TXTypeOnCurveNode(this, channel);
}

double TXTypeOnBehavior::getTypeOn(const CMTime& time, double value) const
{
    // The span is compared in global time, whereas Start and End below are sampled at the
    // channel-local time, so both times are needed.
    const CMTime g = _layerTypeOnEnd ? _layerTypeOnEnd->localToGlobalTime(time) : time;
    // Outside a scene there is no frame to end on: inactive.
    if (!getOwnerScene() || !isActiveAtTime(g, true, true, true))
        return value;
    const KWTimeRange extent = getTimeExtent();
    const double s = _start->getValueAsDouble(time);
    const double e = _end->getValueAsDouble(time);
    // Without this, the fraction below would be negative: 2 s before a 4 s span from 0 to 1 would
    // give -0.5.
    if (CMTimeCompare(g, extent.start) < 0)
        return s;
    // One frame before the end of the span; later times get End itself. A span from 10 s lasting 4
    // s, at 0.04 s a frame, gives 13.96 s.
    const CMTime last =
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), getFrameDuration());
    if (CMTimeCompare(g, last) > 0)
        return e;
    const double duration = CMTimeGetSeconds(extent.duration);
    // Written as a negation so that a NaN duration is caught along with zero and negative ones,
    // before the division.
    if (!(duration > 0.0))
        return e;
    // For a span from 10 s lasting 4 s, 11 s gives 0.25; with Start 0.2 and End 1.0 the result is
    // 0.2 + 0.8 * 0.25 = 0.4.
    const double f = CMTimeGetSeconds(KW_CMTimeSaferSubtract(g, extent.start)) / duration;
    return s + (e - s) * f;
}

bool TXTypeOnBehavior::getFadeOn() const { return _fadeOn->getValueAsDouble(kCMTimeZero) != 0.0; }
