#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>

class QVChannelBase;
class QVChannelImageWithOptions;

/// The binding through which code outside the channel model (the plug-in host,
/// scripting) sees an image well. Registered in QVChannelWrapperRegistry under
/// "CHChannelImageWithOptions", the name QVChannelImageWithOptions answers from
/// getObjCWrapperName; the maker wraps the channel it is given.
class QV_EXPORT CHChannelImageWithOptions {
public:
    /// The name under which the binding is registered.
    static constexpr const char* kWrapperName = "CHChannelImageWithOptions";

    /// Wraps `channel` (not owned; may be null or of another class).
    explicit CHChannelImageWithOptions(QVChannelBase* channel) : _pQVChannel(channel) {}

    /// True when channel is not null and is an image well (or derived).
    static bool _isQVChannelClassOK(const QVChannelBase* channel);
    /// A new image well with that name, no parent folder, that channel ID and
    /// those flags; the caller owns it.
    static QVChannelImageWithOptions* _newQVChannelWithName(const KWString& name, std::uint32_t channelID,
                                                            std::uint32_t flags);

    /// The wrapped channel as an image well; null when none is wrapped or it
    /// is of another class.
    QVChannelImageWithOptions* qvChannel() const;
    QVChannelBase* channel() const { return _pQVChannel; }

    /// Adds the maker to the wrapper registry (done once when the framework is
    /// loaded; calling it again replaces the maker with an equal one).
    static void registerWrapper();

private:
    QVChannelBase* _pQVChannel;
};
