#include <Letterloom/CHChannelTextFont.h>

namespace {

// The binding is known as soon as the framework is loaded.
const bool chChannelTextFontRegistered = (CHChannelTextFont::registerWrapper(), true);

} // namespace
