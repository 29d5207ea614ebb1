#pragma once

#include <Contourkit/ContourkitExport.h>
#include <Contourkit/QVChannelShape.h>

#include <paramlink/CHChannelBinding.h>

/// The binding through which code outside the channel model (the plug-in
/// host, scripting, the interface) sees a shape's curve channel. Registered
/// in QVChannelWrapperRegistry under "CHChannelShape", the name
/// QVChannelShape answers from getObjCWrapperName. Channels it makes are
/// bound to no shape.
class CK_EXPORT CHChannelShape : public CHChannelBinding<CHChannelShape, QVChannelShape> {
public:
    static constexpr const char* kWrapperName = "CHChannelShape";
    using CHChannelBinding::CHChannelBinding;
};
