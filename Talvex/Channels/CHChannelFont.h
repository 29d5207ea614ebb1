#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelFont.h>

#include <paramlink/CHChannelBinding.h>

/// The binding of a core font channel, registered under "CHChannelFont",
/// the name font channels answer from getObjCWrapperName. A text style's
/// font channel is not one of its class.
class QV_EXPORT CHChannelFont : public CHChannelBinding<CHChannelFont, QVChannelFont> {
public:
    static constexpr const char* kWrapperName = "CHChannelFont";
    using CHChannelBinding::CHChannelBinding;
};
