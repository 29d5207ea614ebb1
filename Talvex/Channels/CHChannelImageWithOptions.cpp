/*
 * Wraps a channel pointer and checks its class at each typed access, not at construction. A static
 * initialiser registers the maker that later turns a channel into a shared binding.
 */
#include <Talvex/Channels/CHChannelImageWithOptions.h>

#include <Talvex/Channels/QVChannelImageWithOptions.h>

#include <paramlink/QVChannelWrapperRegistry.h>

bool CHChannelImageWithOptions::_isQVChannelClassOK(const QVChannelBase* channel)
{
    // dynamic_cast turns null into null, so a null channel answers false without a test of its
    // own.
    return dynamic_cast<const QVChannelImageWithOptions*>(channel) != nullptr;
}

QVChannelImageWithOptions* CHChannelImageWithOptions::_newQVChannelWithName(const KWString& name,
                                                                           std::uint32_t channelID,
                                                                           std::uint32_t flags)
{
    return new QVChannelImageWithOptions(name, nullptr, channelID, flags);
}

QVChannelImageWithOptions* CHChannelImageWithOptions::qvChannel() const
{
    return dynamic_cast<QVChannelImageWithOptions*>(_pQVChannel);
}

void CHChannelImageWithOptions::registerWrapper()
{
    QVChannelWrapperRegistry::getInstance().registerWrapper(
        kWrapperName, [](QVChannelBase* channel) -> QVChannelWrapperRegistry::Binding {
            // Shared ownership covers the binding only: the channel is held as a plain pointer and
            // must outlive it.
            return std::make_shared<CHChannelImageWithOptions>(channel);
        });
}

namespace {

// The binding is known as soon as the framework is loaded.
const bool chImageWithOptionsRegistered = (CHChannelImageWithOptions::registerWrapper(), true);

} // namespace
