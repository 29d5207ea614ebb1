#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

#include <kernwell/KWUUID.h>

class QVUIComponent;
class QVUIComponents;
struct QVUIComponentRow;

/// The component of one row of QVCoreUIComponentRows: an object of the row's
/// family with the row's class and owner identifiers and an empty name
/// (onscreen controls also with their localised display name, isolation
/// flag and an empty list of registered controls). Until the class a row
/// makes is built, its `create` answers null and logs that once.
QV_EXPORT std::unique_ptr<QVUIComponent> QVMakeCoreUIComponent(const QVUIComponentRow& row);

/// The same with the owner identifier given (a plug-in's rows name its own
/// factories).
QV_EXPORT std::unique_ptr<QVUIComponent> QVMakeUIComponent(const QVUIComponentRow& row, const KWUUID& owner);

/// False for a table component whose class is not built yet (its create
/// always answers null); the inspector's lookups pass such rows over.
QV_EXPORT bool QVUIComponentIsBuilt(const QVUIComponent& component);

/// Adds the core framework's components to registry, in row order.
QV_EXPORT void QVRegisterCoreUIComponents(QVUIComponents& registry);

/// How many times the application's start-up has registered the interface
/// components in this process.
QV_EXPORT int QVUIComponentRegistrationCount();
/// Counts one registration pass (QVApplication::addUIComponents).
QV_EXPORT void QVCountUIComponentRegistration();
