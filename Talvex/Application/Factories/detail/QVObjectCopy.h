#pragma once

// The copying step of the effect, style and material factories. Private to
// the factories; included by their sources only.

#include <cstdint>
#include <memory>

/// A copy of `source` made by Object's copying constructor with `copyFlags`;
/// null when the source is null or not an Object.
template <class Object, class Source>
Object* QVCopyObject(Source* source, std::uint32_t copyFlags)
{
    auto* from = dynamic_cast<Object*>(source);
    return from ? new Object(*from, copyFlags) : nullptr;
}

/// A new Object built from `args`, then finished (`finishInitializing`); an
/// exception from either step releases the object.
template <class Object, class... Args>
Object* QVMakeFinished(Args&&... args)
{
    auto made = std::make_unique<Object>(std::forward<Args>(args)...);
    made->finishInitializing();
    return made.release();
}
