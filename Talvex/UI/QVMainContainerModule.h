#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGContainerModule.h>

#include <memory>

/// Identifiers of the toolbar modules of the project window and of the
/// second-screen window.
QV_EXPORT extern const char* const QVToolbarModuleID;
QV_EXPORT extern const char* const QVSecondaryToolbarModuleID;
/// Posted on the default notification centre when a pane is shown or hidden
/// (object: the module that changed it).
QV_EXPORT extern const char* const kNtfyPaneVisibilityChanged;

/// Places the main modules as the project window is assembled: in the
/// "Cinema" layout the layer/audio tabs in a new parent left of the canvas
/// and the canvas on the toolbar; in any other the tabs on the toolbar and
/// the canvas right of them. The main timing module goes relative to the
/// toolbar: below its parent when the toolbar's grandparent node holds one
/// subnode, else in a new parent below, outside. Other modules keep the
/// context they came with.
class QV_EXPORT QVMainContainerModuleDelegate : public WGContainerModuleDelegate {
public:
    WGContainerInsertContext containerModule(WGContainerModule& container, WGViewModule& submodule,
                                             const WGContainerInsertContext& context) override;
};

/// The root of the project window's module tree: the toolbar above the
/// upper area (the layer/audio tabs left of the canvas), the main timing
/// module below. Its delegate places the main modules.
class QV_EXPORT QVMainContainerModule : public WGContainerModule {
public:
    QVMainContainerModule();
    ~QVMainContainerModule() override;
    const char* moduleClassName() const override { return "QVMainContainerModule"; }

private:
    std::unique_ptr<QVMainContainerModuleDelegate> _qvMainContainerModuleDelegate;
};
