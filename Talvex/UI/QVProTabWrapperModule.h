#pragma once

#include <Talvex/UI/QVProViewModule.h>

#include <ui/Color.h>

#include <cstddef>
#include <memory>

class QVInspectorSegmentedControl;
class WGContainerModule;

/// A module that shows the modules of an inner container as tabs: the
/// inner container (its one submodule) shows one module at a time and a
/// segmented control across the module's header, 30 points high, stands in
/// for the tabs. Tab i stands for the inner container's submodule i.
///
/// With hideMultipleTabs the header shows one segment naming the current
/// tab; choosing a tab through the commands relabels it, clicking it does
/// nothing.
class QV_EXPORT QVProTabWrapperModule : public QVProViewModule {
public:
    static constexpr std::size_t NSNotFound = static_cast<std::size_t>(-1);
    static constexpr double kHeaderHeight = 30;

    QVProTabWrapperModule(std::string identifier, std::string label);
    ~QVProTabWrapperModule() override;
    const char* moduleClassName() const override { return "QVProTabWrapperModule"; }

    /// The container of the tabbed modules.
    WGContainerModule& innerContainer() const { return *_inner; }
    /// Adds a module as the last tab.
    void addTabbedModule(std::shared_ptr<WGViewModule> module);
    std::size_t tabbedModuleCount() const;
    WGViewModule* tabbedModuleAtIndex(std::size_t index) const;

    /// The tab control, made on first use: the width of the module's view,
    /// 30 high, one segment, style 1, sending tabSelectionAction.
    QVInspectorSegmentedControl* moduleHeaderAccessoryView();
    QVInspectorSegmentedControl* tabSegmentControl() const { return _tabSegmentControl.get(); }

    void tabSelectionAction(void* sender);
    bool isSubmoduleVisibleAtIndex(std::size_t index) const;
    void showTabbedModuleAtIndex(std::size_t index);
    /// Shows tab `index`, or when it is already shown hides the whole
    /// module; either way posts the pane-visibility notification once.
    void toggleTabbedModuleAtIndex(std::size_t index);
    /// Hides the module in its supermodule when it is visible, else shows
    /// it, then posts the pane-visibility notification.
    void togglePane();

    bool hideMultipleTabs() const { return _hideMultipleTabs; }
    void setHideMultipleTabs(bool hide) { _hideMultipleTabs = hide; }

    void qv_buildPaneTabs();
    void qv_refreshTabStatus();

    void moduleViewWasInstalled(WGViewModule& module) override;

protected:
    std::shared_ptr<ui::View> makeView() override;
    void layoutSubmodules() override;
    /// The fill of the module's view behind its tabs.
    virtual ui::Color backgroundColor() const;

private:
    int tabCount() const;

    std::shared_ptr<WGContainerModule> _inner;
    std::shared_ptr<QVInspectorSegmentedControl> _tabSegmentControl;
    bool _hideMultipleTabs = false;
};
