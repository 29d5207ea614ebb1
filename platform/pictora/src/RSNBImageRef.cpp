/*
 * Wraps a counted reference to the object in a shared pointer, which addresses that reference
 * itself.
 */
#include <pictora/RSNBImageRef.h>

#include <nimbrel/core/NBRef.h>

RSNBImageRef::~RSNBImageRef() = default;

std::shared_ptr<void> RSNBImageRef::storage()
{
    auto holder = std::make_shared<NBRef<RSNBImageRef>>(this);
    return std::shared_ptr<void>(holder, holder.get());
}
