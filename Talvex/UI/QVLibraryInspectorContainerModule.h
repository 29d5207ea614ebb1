/*
 * Keeps one library module and one inspector module, and turns the named show and toggle calls
 * into calls on the wrapper's tab indexes.
 */
#pragma once

#include <Talvex/UI/QVProTabWrapperModule.h>

class QVInspectorModule;
class QVLibraryModule;

/// The library and the inspector as tabs 0 and 1.
class QV_EXPORT QVLibraryInspectorContainerModule : public QVProTabWrapperModule {
public:
    QVLibraryInspectorContainerModule();
    // The pointer is borrowed: callers must not delete it, and the container's shared pointer
    // keeps the module alive for them.
    QVInspectorModule* inspectorModule() const { return _inspector.get(); }
    QVLibraryModule* libraryModule() const { return _library.get(); }
    ~QVLibraryInspectorContainerModule() override;
    const char* moduleClassName() const override { return "QVLibraryInspectorContainerModule"; }

    ui::Size viewMinSize() const override { return {399, 600}; }
    bool wantsFooterBar() const { return false; }

    void showLibraryModule() { showTabbedModuleAtIndex(0); }
    void showInspectorModule() { showTabbedModuleAtIndex(1); }
    void toggleLibraryModule() { toggleTabbedModuleAtIndex(0); }
    void toggleInspectorModule() { toggleTabbedModuleAtIndex(1); }

private:
    std::shared_ptr<QVLibraryModule> _library;
    std::shared_ptr<QVInspectorModule> _inspector;
};
