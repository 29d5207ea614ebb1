#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The framework's factory of one effect class Effect: every new effect is
/// built directly with Effect's constructor (factory, name, object ID; no
/// prototype) and finished (`finishInitializing`); copies are made with
/// Effect's copying constructor; effects have no instances. The generic
/// `create`, `createCopy` and `createInstance` answer through these
/// (QVEffectFactory). The texts record given to the constructor must outlive
/// the factory (a static one).
///
/// The member functions are defined in the factories' private
/// detail/QVObjectCopy.h; the source file of each named factory, which sees
/// Effect's definition, instantiates the template once
/// (`template class QVEffectFactoryT<Effect>;`).
template <class Effect>
class QV_EXPORT QVEffectFactoryT : public QVCoreFactory<QVEffectFactory> {
public:
    /// (texts, classID, parentID, flags).
    using QVCoreFactory<QVEffectFactory>::QVCoreFactory;
    ~QVEffectFactoryT() override;

    /// A new, finished Effect with `name` and `objectID` (0: the next value of
    /// the global object-ID counter). Null when Effect has no (factory, name,
    /// objectID) constructor (its factory then creates through forms of its
    /// own).
    QVEffect* createEffect(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` made with `copyFlags`; null unless `source` is an
    /// Effect.
    QVEffect* createEffectCopy(QVEffect* source, std::uint32_t copyFlags) override;
    /// Null: the type has no instances.
    QVEffect* createEffectInstance(QVEffect* source) override;
};
