#pragma once

// Writing one channel as a project file would and reading it back, for the
// channel tests. Test-only.

#include "platform/paramlink/ChannelTestSupport.h"

#include <paramlink/QVChannelBase.h>


#include <string>

namespace channelfilekit {

/// The channel's "parameter" element in an XML document of the current
/// format.
inline std::string write(QVChannelBase& channel)
{
    return channeltest::write(channel, 5);
}

/// Reads xml into a channel; false when the reading failed.
using channeltest::read;

/// The text with every occurrence of `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace channelfilekit
