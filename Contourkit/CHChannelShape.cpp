#include <Contourkit/CHChannelShape.h>

namespace {

// The binding is known as soon as the framework is loaded.
const bool chChannelShapeRegistered = (CHChannelShape::registerWrapper(), true);

} // namespace
