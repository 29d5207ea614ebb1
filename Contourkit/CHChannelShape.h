#pragma once

#include <Contourkit/ContourkitExport.h>

#include <kernwell/KWString.h>

#include <cstdint>

class QVChannelBase;
class QVChannelShape;

/// The binding through which code outside the channel model (the plug-in
/// host, scripting, the interface) sees a shape's curve channel. Registered
/// in QVChannelWrapperRegistry under "CHChannelShape", the name
/// QVChannelShape answers from getObjCWrapperName.
class CK_EXPORT CHChannelShape {
public:
    static constexpr const char* kWrapperName = "CHChannelShape";

    /// Wraps `channel` (not owned; may be null or of another class).
    explicit CHChannelShape(QVChannelBase* channel) : _pQVChannel(channel) {}

    /// True when channel is not null and is a shape channel.
    static bool _isQVChannelClassOK(const QVChannelBase* channel);
    /// A new shape channel with that name, no parent folder, that channel ID
    /// and those flags, bound to no shape; the caller owns it.
    static QVChannelShape* _newQVChannelWithName(const KWString& name, std::uint32_t channelID, std::uint32_t flags);

    /// The wrapped channel as a shape channel; null when none is wrapped or
    /// it is of another class.
    QVChannelShape* qvChannel() const;
    QVChannelBase* channel() const { return _pQVChannel; }

    /// Adds the maker to the wrapper registry (done once when the framework
    /// is loaded).
    static void registerWrapper();

private:
    QVChannelBase* _pQVChannel;
};
