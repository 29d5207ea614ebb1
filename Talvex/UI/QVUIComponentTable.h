#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

#include <span>
#include <string_view>

/// The family a component of the core framework belongs to.
enum class QVUIComponentFamily {
    tool,
    toolOptions,
    onScreenControl,
    overlay,
    defaultOverlay,
    hud,
    propertiesTab,
    objectTab,
    effectsTab,
    behaviorsTab,
    behaviorInspector,
    effectInspector,
    generatorInspector,
    environmentInspector,
    libraryPreview,
    channelParameter,
    channelInspector,
    channelLabel,
    animStatusCell,
};

/// How an onscreen-control component decides whether its control applies.
enum class QVOSCValidation {
    acceptsAll,                  ///< always
    classRule,                   ///< the control class's own rule
    classRuleWithObjectDelegate, ///< the class's rule, given a temporary object delegate
    positionRule,                ///< no other control of the type accepts, and a position is shown
    generatorRule,               ///< the generator's own folder shows a position
    gradientRule,                ///< the object has custom gradient channels
};

/// What a component's owner identifier names.
enum class QVUIOwnerKind {
    none, ///< null: found by class identifier or family only
    type, ///< the factory of the named object or channel type
    tool, ///< the class identifier of the named tool class
};

/// One component the core framework registers, in registration order.
struct QVUIComponentRow {
    int row;                     ///< 1-based registration order
    QVUIComponentFamily family;
    const char* component;       ///< the component's class name
    const char* creates;         ///< the class of the objects it makes
    KWUUID classID;
    QVUIOwnerKind ownerKind;
    const char* owner;           ///< the type or tool class named (null for none)
    // Onscreen controls only.
    const char* displayNameKey;  ///< the string-table key of the display name
    bool isolation;
    QVOSCValidation validation;
    bool keepsControls;          ///< keeps a list of registered controls
};

/// The number of components the core framework registers.
inline constexpr int kQVCoreUIComponentCount = 175;

/// The core framework's components in registration order. The class
/// identifiers are fixed: tools report them from getClassID, and the canvas,
/// the toolbar, the key commands and the HUD manager name classes by them.
QV_EXPORT std::span<const QVUIComponentRow> QVCoreUIComponentRows();

/// The class identifier of a tool class: a tool's row's, or for the base
/// classes QVSplineTool, QVMaskTool, QVShapeTool and QVSuperEllipseTool
/// their fixed identifiers. Null for another name.
QV_EXPORT KWUUID QVToolClassID(std::string_view toolClass);

/// The factory identifier of an object or channel type, by class name: the
/// built-in factories', the channel library's, then the types made by other
/// parts (the text layer, the lighting and drop-shadow folders, and channel
/// kinds that have no class yet). Null for an unknown name.
QV_EXPORT KWUUID QVUIOwnerTypeID(std::string_view typeName);

/// The owner identifier a row's component carries.
QV_EXPORT KWUUID QVUIComponentOwnerID(const QVUIComponentRow& row);
