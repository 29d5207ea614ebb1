#pragma once

#include <Talvex/Application/QVCoreFactory.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>

/// The framework's factory of one behaviour class Behavior, of the kind
/// KindBase (QVBehaviorFactory or QVChannelBehaviorFactory): every new
/// behaviour is built directly with Behavior's constructor (factory, name,
/// object ID; no prototype), then finished (`finishInitializing`) when Finish
/// is true; copies are made with Behavior's copying constructor. The texts
/// record given to the constructor must outlive the factory (a static one).
///
/// The member functions are defined in the factories' private
/// detail/QVObjectCopy.h; the source file of each named factory, which sees
/// Behavior's definition, instantiates the template once
/// (`template class QVBehaviorFactoryT<Behavior, KindBase>;`).
template <class Behavior, class KindBase = QVBehaviorFactory, bool Finish = true>
class QV_EXPORT QVBehaviorFactoryT : public QVCoreBehaviorFactory<KindBase> {
public:
    /// (texts, then the kind base's arguments).
    using QVCoreBehaviorFactory<KindBase>::QVCoreBehaviorFactory;
    ~QVBehaviorFactoryT() override;

    /// A new Behavior named `name`; `objectID` 0 draws the next object ID.
    QVBehavior* createBehavior(const KWString& name, std::uint32_t objectID) override;
    /// A copy of `source` made with `copyFlags`; null unless `source` is a
    /// Behavior.
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags) override;
};
