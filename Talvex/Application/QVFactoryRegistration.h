#pragma once

#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/TalvexExport.h>

#include <span>

class QVFactories;
class QVFactory;

/// The number of built-in factories that start-up registers.
inline constexpr int kQVBuiltInFactoryCount = 120;

/// The built-in factories in registration order, with the identifiers and
/// flags each singleton is made with. The class identifiers are part of the
/// project file format: never change one.
QV_EXPORT std::span<const QVFactoryRow> QVBuiltInFactoryRows();

/// Registers every built-in factory, in the order of QVBuiltInFactoryRows:
/// a factory whose singleton does not exist yet is made from its row (for
/// behaviour factories with the row's applies-to identifier); one that exists
/// already (a channel constructor or another component made it) is kept as
/// it is. Either way the singleton is added to the registry.
QV_EXPORT void registerBuiltInFactories(QVFactories& registry);

/// The name of a factory's kind, the intermediate base it derives from:
/// "QVSceneNodeFactory", "QVChannelBehaviorFactory", "QVBehaviorFactory",
/// "QVEffectFactory", "QVStyleFactory", "QVMaterialFactory",
/// "QVChannelFactory", or "QVFactory" for none of them.
QV_EXPORT const char* QVFactoryKindName(const QVFactory& factory);
