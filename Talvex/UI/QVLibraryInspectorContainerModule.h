#pragma once

#include <Talvex/UI/QVProTabWrapperModule.h>

/// The library and the inspector as tabs 0 and 1. Its modules come with the
/// library and the inspector; until then it has no tabs.
class QV_EXPORT QVLibraryInspectorContainerModule : public QVProTabWrapperModule {
public:
    QVLibraryInspectorContainerModule();
    ~QVLibraryInspectorContainerModule() override;
    const char* moduleClassName() const override { return "QVLibraryInspectorContainerModule"; }

    ui::Size viewMinSize() const override { return {399, 600}; }
    bool wantsFooterBar() const { return false; }

    void showLibraryModule() { showTabbedModuleAtIndex(0); }
    void showInspectorModule() { showTabbedModuleAtIndex(1); }
    void toggleLibraryModule() { toggleTabbedModuleAtIndex(0); }
    void toggleInspectorModule() { toggleTabbedModuleAtIndex(1); }
};
