#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWUUID.h>

#include <memory>

class QVUIComponent;
struct QVUIComponentRow;

/// The component of a reference row of the table (the picker rows, the
/// scene-node wells and their full-width forms), or null for another row.
QV_EXPORT std::unique_ptr<QVUIComponent> QVMakeReferenceRowComponent(const QVUIComponentRow& row, const KWUUID& owner);

/// Lets the kit build a channel's row from the channel parameter and channel
/// inspector components along its factory chain whose classes are built
/// (once; later calls do nothing).
QV_EXPORT void QVInstallChannelComponentRows();
