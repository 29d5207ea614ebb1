#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXChannelAlignment.h>

#include <paramlink/CHChannelBinding.h>
#include <paramlink/QVChannelWrapperRegistry.h>

/// The binding of a text layer's alignment channel, registered under
/// "CHChannelTextAlignment", the name TXChannelAlignment answers from
/// getObjCWrapperName.
class TX_EXPORT CHChannelTextAlignment : public CHChannelBinding<CHChannelTextAlignment, TXChannelAlignment> {
public:
    static constexpr const char* kWrapperName = "CHChannelTextAlignment";
    using CHChannelBinding::CHChannelBinding;

    /// The bindings of the horizontal and vertical enumerations; null when
    /// no alignment channel is wrapped.
    QVChannelWrapperRegistry::Binding horizontalAlignmentChannel() const;
    QVChannelWrapperRegistry::Binding verticalAlignmentChannel() const;
};
