#pragma once

#include <paramlink/QVChannelWrapperRegistry.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>

class QVChannelBase;

/// The common form of the bindings through which code outside the channel
/// model (the plug-in host, scripting, the interface) sees a channel of one
/// class. `Binding` is the binding class itself (it names its wrapper in
/// `kWrapperName`), `Channel` the channel class, made by
/// `Channel(name, parentFolder, channelID, flags)`.
template <class Binding, class Channel>
class CHChannelBinding {
public:
    /// Wraps `channel` (not owned; may be null or of another class).
    explicit CHChannelBinding(QVChannelBase* channel) : _pQVChannel(channel) {}

    /// True when channel is not null and is of the binding's class.
    static bool _isQVChannelClassOK(const QVChannelBase* channel)
    {
        return dynamic_cast<const Channel*>(channel) != nullptr;
    }
    /// A new channel of the class with that name, no parent folder, that
    /// channel ID and those flags; the caller owns it.
    static Channel* _newQVChannelWithName(const KWString& name, std::uint32_t channelID, std::uint32_t flags)
    {
        return new Channel(name, nullptr, channelID, flags);
    }
    /// The wrapped channel as one of the class; null when none is wrapped or
    /// it is of another class.
    Channel* qvChannel() const { return dynamic_cast<Channel*>(_pQVChannel); }
    QVChannelBase* channel() const { return _pQVChannel; }

    /// Adds the binding's maker to the wrapper registry under its name.
    static void registerWrapper()
    {
        QVChannelWrapperRegistry::getInstance().registerWrapper(
            Binding::kWrapperName, [](QVChannelBase* channel) -> QVChannelWrapperRegistry::Binding {
                return std::make_shared<Binding>(channel);
            });
    }

protected:
    QVChannelBase* _pQVChannel;
};
