/*
 * Registers the wrapper during static initialization and hands out bindings for the alignment
 * channel's two enumerations. Each getter tests the wrapped channel before taking a child's
 * address, so an empty wrapper yields null.
 */
#include <Letterloom/CHChannelTextAlignment.h>

namespace {

// The binding is known as soon as the framework is loaded.
const bool chChannelTextAlignmentRegistered = (CHChannelTextAlignment::registerWrapper(), true);

} // namespace

QVChannelWrapperRegistry::Binding CHChannelTextAlignment::horizontalAlignmentChannel() const
{
    TXChannelAlignment* alignment = qvChannel();
    return alignment ? CHChannelWrapperForQVChannel(&alignment->getHorizontalAlignment(), nullptr) : nullptr;
}

QVChannelWrapperRegistry::Binding CHChannelTextAlignment::verticalAlignmentChannel() const
{
    TXChannelAlignment* alignment = qvChannel();
    return alignment ? CHChannelWrapperForQVChannel(&alignment->getVerticalAlignment(), nullptr) : nullptr;
}
