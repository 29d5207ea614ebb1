#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGContainerModule.h>

/// Identifiers of the toolbar modules of the project window and of the
/// second-screen window.
QV_EXPORT extern const char* const QVToolbarModuleID;
QV_EXPORT extern const char* const QVSecondaryToolbarModuleID;
/// Posted on the default notification centre when a pane is shown or hidden
/// (object: the module that changed it).
QV_EXPORT extern const char* const kNtfyPaneVisibilityChanged;

/// The root of the project window's module tree: the toolbar above the
/// upper area (the layer/audio tabs left of the canvas), the main timing
/// module below.
class QV_EXPORT QVMainContainerModule : public WGContainerModule {
public:
    QVMainContainerModule();
    ~QVMainContainerModule() override;
};
