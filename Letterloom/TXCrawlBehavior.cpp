#include <Letterloom/TXCrawlBehavior.h>

#include <Letterloom/TXCrawlCurveNode.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/detail/TXTravelDistance.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>

#include <typeinfo>

TXCrawlBehavior::TXCrawlBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _rate = new QVChannelDouble(10.0, QVLocalizedString("Text Crawl Behavior Rate"), root, kRateID, 0);
    _offset = new QVChannelDouble(0.0, QVLocalizedString("Text Crawl Behavior X Offset"), root, kOffsetID, 0);
    _endOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Text Crawl Behavior End Offset"), root, kEndOffsetID, 0);
    _endOffset->setKeyframable(false, false);
}

TXCrawlBehavior::TXCrawlBehavior(const TXCrawlBehavior& source, std::uint32_t copyFlags) : TXTextBehavior(source, copyFlags)
{
    bindChannels();
}

TXCrawlBehavior::~TXCrawlBehavior() = default;

void TXCrawlBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _rate = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kRateID));
    _offset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

TXCrawlBehavior& TXCrawlBehavior::operator=(const QVBehavior& other)
{
    const auto& source = dynamic_cast<const TXCrawlBehavior&>(other);
    TXTextBehavior::operator=(other);
    bindChannels();
    _textLayout = source._textLayout;
    _rate->assign(source._rate);
    _offset->assign(source._offset);
    _endOffset->assign(source._endOffset);
    return *this;
}

void TXCrawlBehavior::didAddToNode(QVSceneNode* node)
{
    auto* layer = dynamic_cast<TXTextLayout*>(node);
    if (!layer)
        return;
    _textLayout = layer;
    QVChannelBehavior::didAddToNode(node);
    QVChannel* channel = &layer->getPositionChannel().getX();
    auto* curveNode = new TXCrawlCurveNode(this, channel);
    channel->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    setAffectedChannel(channel);
    _driven = channel;
}

double TXCrawlBehavior::getXOffset(const CMTime& time)
{
    return txTravelDistance(*this, _driven, time, *_rate, *_endOffset);
}
