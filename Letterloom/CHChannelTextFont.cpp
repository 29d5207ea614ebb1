#include <Letterloom/CHChannelTextFont.h>

namespace {

// The binding is known as soon as the framework is loaded.
const bool chChannelTextFontRegistered = (CHChannelTextFont::registerWrapper(), true);

} // namespace

QVChannelWrapperRegistry::Binding CHChannelTextFont::familyChannel() const
{
    TXChannelFont* font = qvChannel();
    return font ? CHChannelWrapperForQVChannel(&font->getFamilyChannel(), nullptr) : nullptr;
}

QVChannelWrapperRegistry::Binding CHChannelTextFont::typefaceChannel() const
{
    TXChannelFont* font = qvChannel();
    return font ? CHChannelWrapperForQVChannel(&font->getTypefaceChannel(), nullptr) : nullptr;
}
