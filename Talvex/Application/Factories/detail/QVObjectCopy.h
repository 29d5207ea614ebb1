#pragma once

// The creating and copying steps of the behaviour, effect, style and
// material factories. Private to the factories; included by their sources
// only.

#include <Talvex/Application/QVBehaviorFactoryT.h>
#include <Talvex/Application/QVEffectFactoryT.h>

#include <cstdint>
#include <memory>
#include <type_traits>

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

// The members of the behaviour factory template.

template <class Behavior, class KindBase, bool Finish>
QVBehaviorFactoryT<Behavior, KindBase, Finish>::~QVBehaviorFactoryT() = default;

template <class Behavior, class KindBase, bool Finish>
QVBehavior* QVBehaviorFactoryT<Behavior, KindBase, Finish>::createBehavior(const KWString& name,
                                                                           std::uint32_t objectID)
{
    if constexpr (Finish)
        return QVMakeFinished<Behavior>(this, name, objectID);
    else
        return new Behavior(this, name, objectID);
}

template <class Behavior, class KindBase, bool Finish>
QVBehavior* QVBehaviorFactoryT<Behavior, KindBase, Finish>::createBehaviorCopy(QVBehavior* source,
                                                                               std::uint32_t copyFlags)
{
    return QVCopyObject<Behavior>(source, copyFlags);
}

// The members of the effect factory template.

template <class Effect>
QVEffectFactoryT<Effect>::~QVEffectFactoryT() = default;

template <class Effect>
QVEffect* QVEffectFactoryT<Effect>::createEffect(const KWString& name, std::uint32_t objectID)
{
    if constexpr (std::is_constructible_v<Effect, QVFactory*, const KWString&, std::uint32_t>)
        return QVMakeFinished<Effect>(this, name, objectID);
    else
        return nullptr;
}

template <class Effect>
QVEffect* QVEffectFactoryT<Effect>::createEffectCopy(QVEffect* source, std::uint32_t copyFlags)
{
    return QVCopyObject<Effect>(source, copyFlags);
}

template <class Effect>
QVEffect* QVEffectFactoryT<Effect>::createEffectInstance(QVEffect*)
{
    return nullptr;
}
