#include <Talvex/Channels/CHChannelFont.h>

namespace {

// The binding is known as soon as the framework is loaded.
const bool chChannelFontRegistered = (CHChannelFont::registerWrapper(), true);

} // namespace
