#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXChannelFont.h>

#include <paramlink/CHChannelBinding.h>
#include <paramlink/QVChannelWrapperRegistry.h>

/// The binding of a text style's font channel, registered under
/// "CHChannelTextFont", the name TXChannelFont answers from
/// getObjCWrapperName.
class TX_EXPORT CHChannelTextFont : public CHChannelBinding<CHChannelTextFont, TXChannelFont> {
public:
    static constexpr const char* kWrapperName = "CHChannelTextFont";
    using CHChannelBinding::CHChannelBinding;

    /// The bindings of the family and typeface menus; null when no font
    /// channel is wrapped.
    QVChannelWrapperRegistry::Binding familyChannel() const;
    QVChannelWrapperRegistry::Binding typefaceChannel() const;
};
