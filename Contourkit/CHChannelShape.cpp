#include <Contourkit/CHChannelShape.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannelWrapperRegistry.h>

#include <memory>

bool CHChannelShape::_isQVChannelClassOK(const QVChannelBase* channel)
{
    return dynamic_cast<const QVChannelShape*>(channel) != nullptr;
}

QVChannelShape* CHChannelShape::_newQVChannelWithName(const KWString& name, std::uint32_t channelID,
                                                      std::uint32_t flags)
{
    return new QVChannelShape(name, nullptr, channelID, flags);
}

QVChannelShape* CHChannelShape::qvChannel() const { return dynamic_cast<QVChannelShape*>(_pQVChannel); }

void CHChannelShape::registerWrapper()
{
    QVChannelWrapperRegistry::getInstance().registerWrapper(
        kWrapperName, [](QVChannelBase* channel) -> QVChannelWrapperRegistry::Binding {
            return std::make_shared<CHChannelShape>(channel);
        });
}

namespace {

// The binding is known as soon as the framework is loaded.
const bool chChannelShapeRegistered = (CHChannelShape::registerWrapper(), true);

} // namespace
