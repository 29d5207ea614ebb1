#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVUIComponentTable.h>

#include <kernwell/KWUUID.h>

#include <vector>

class QVOnScreenControlComponent;
class QVUIComponents;

/// One interface component of the bundle: its row of the component table
/// and the identifier of the factory whose objects it serves.
struct BHUIComponentRow {
    QVUIComponentRow row;
    KWUUID serves;
};

/// The bundle's 28 components in registration order: onscreen controls,
/// HUDs and inspector panes of its behaviours and of the core's audio and
/// link behaviours.
BH_EXPORT const std::vector<BHUIComponentRow>& BHUIComponentRows();

/// Adds the bundle's components to the registry, in row order, each unless
/// the registry holds it already. Until the class a component makes is
/// built, its `create` answers null.
BH_EXPORT void BHRegisterUIComponents(QVUIComponents& registry);

/// The registered onscreen-control component of the bundle's row named
/// componentName (found by that row's class identifier), or null when it is
/// not registered; the bundle's controls register with it while they live.
BH_EXPORT QVOnScreenControlComponent* BHOSCComponent(const char* componentName);
