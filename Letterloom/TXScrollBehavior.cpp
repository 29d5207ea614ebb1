#include <Letterloom/TXScrollBehavior.h>

#include <Letterloom/TXScrollCurveNode.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/detail/TXTravelDistance.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>

#include <typeinfo>

TXScrollBehavior::TXScrollBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _rate = new QVChannelDouble(10.0, QVLocalizedString("Text Scroll Behavior Rate"), root, kRateID, 0);
    _offset = new QVChannelDouble(0.0, QVLocalizedString("Text Scroll Behavior Y Offset"), root, kOffsetID, 0);
    _endOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Text Scroll Behavior End Offset"), root, kEndOffsetID, 0);
    _endOffset->setKeyframable(false, false);
}

TXScrollBehavior::TXScrollBehavior(const TXScrollBehavior& source, std::uint32_t copyFlags) : TXTextBehavior(source, copyFlags)
{
    bindChannels();
}

TXScrollBehavior::~TXScrollBehavior() = default;

void TXScrollBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _rate = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRateID));
    _offset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

TXScrollBehavior& TXScrollBehavior::operator=(const QVBehavior& other)
{
    const auto& source = dynamic_cast<const TXScrollBehavior&>(other);
    TXTextBehavior::operator=(other);
    bindChannels();
    _textLayout = source._textLayout;
    _rate->assign(source._rate);
    _offset->assign(source._offset);
    _endOffset->assign(source._endOffset);
    return *this;
}

void TXScrollBehavior::didAddToNode(QVSceneNode* node)
{
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer)
        return;
    _textLayout = layer;
    QVChannelBehavior::didAddToNode(node);
    QVChannel* channel = &layer->getPositionChannel().getY();
    auto* curveNode = new TXScrollCurveNode(this, channel);
    channel->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    setAffectedChannel(channel);
    _driven = channel;
}

double TXScrollBehavior::getYOffset(const CMTime& time)
{
    return txTravelDistance(*this, _driven, time, *_rate, *_endOffset);
}

QVChannelDouble* TXScrollBehavior::getRateChan() { return _rate; }

QVChannelDouble* TXScrollBehavior::getOffsetChan() { return _offset; }

QVChannelDouble* TXScrollBehavior::getEndOffsetChan() { return _endOffset; }
