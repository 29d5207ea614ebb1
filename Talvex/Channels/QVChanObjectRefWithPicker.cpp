#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChanObjectManipRef(factory, name, id)
{
}

QVChanObjectRefWithPicker::QVChanObjectRefWithPicker(const QVChanObjectRefWithPicker& other, QVChannelFolder* parent)
    : QVChanObjectManipRef(other, parent), _acceptedFactories(other._acceptedFactories),
      _rejectedFactories(other._rejectedFactories)
{
}

QVChanObjectRefWithPicker::~QVChanObjectRefWithPicker() = default;

QVChannelBase* QVChanObjectRefWithPicker::clone() const
{
    return new QVChanObjectRefWithPicker(*this, nullptr);
}

void QVChanObjectRefWithPicker::addAcceptedFactoryUUID(const KWUUID& factoryID)
{
    _acceptedFactories.push_back(factoryID);
}
