#pragma once

#include <widgetry/WidgetryExport.h>

#include <runtime/Json.h>
#include <ui/Geometry.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
class View;
}

class WGWindowController;

/// One module of a window: a view of its own, an identifier, a label, a
/// place in the window's module tree and a visibility. Containers
/// (WGContainerModule) hold submodules; a plain view module has none.
///
/// When a module's view is installed in (or removed from) a window, every
/// module of the tree hears of it through moduleViewWasInstalled and
/// moduleViewWillBeRemoved, with the module concerned.
class WG_EXPORT WGViewModule {
public:
    explicit WGViewModule(std::string identifier, std::string label = {});
    virtual ~WGViewModule();
    WGViewModule(const WGViewModule&) = delete;
    WGViewModule& operator=(const WGViewModule&) = delete;

    const std::string& identifier() const { return _identifier; }
    const std::string& label() const { return _label; }
    void setLabel(std::string label) { _label = std::move(label); }

    /// The module's view, made on first use (makeView).
    const std::shared_ptr<ui::View>& view();
    bool hasView() const { return static_cast<bool>(_view); }

    WGViewModule* supermodule() const { return _supermodule; }
    /// The top of the tree this module is in (itself without a supermodule).
    WGViewModule* rootModule();
    const std::vector<std::shared_ptr<WGViewModule>>& submodules() const { return _submodules; }
    /// The module (this one or below) with the identifier, or null.
    WGViewModule* moduleWithIdentifier(const std::string& identifier);
    bool isAncestorOfModule(const WGViewModule* module) const;

    /// The window controller of the tree (set on the root), or null.
    WGWindowController* windowController() const;
    void setWindowController(WGWindowController* controller) { _windowController = controller; }

    bool isVisible() const { return _visible; }
    /// Hides the module (its space goes to its neighbours); `sender` is the
    /// module that asks, or null.
    virtual void hide(WGViewModule* sender);
    virtual void show(WGViewModule* sender);
    /// Shows the module and every hidden module above it.
    virtual void unhide(WGViewModule* sender);

    /// The class name a layout description gives the module ("Class").
    virtual const char* moduleClassName() const { return "WGViewModule"; }
    /// The module's layout description: "Class", "Identifier", "Visible",
    /// and the submodules' descriptions ("Subs"; containers give their
    /// node tree instead).
    virtual rt::Json layoutDictionary() const;

    virtual ui::Size viewMinSize() const { return {0, 0}; }
    virtual ui::Size viewMaxSize() const { return {1.0e6, 1.0e6}; }

    /// Hooks: a module's view (`module`, possibly this one) was installed or
    /// is about to be removed.
    virtual void moduleViewWasInstalled(WGViewModule& module);
    virtual void moduleViewWillBeRemoved(WGViewModule& module);
    /// Sent at the end of the installation of the module's own view.
    virtual void update() {}
    /// Sent to the module once its view is in its host view (before its
    /// submodules' views are put in), and before its view leaves it (after
    /// theirs have left).
    virtual void viewWasInstalled() {}
    virtual void viewWillBeRemoved() {}

    /// Installs the module's view (and its submodules' views, below it) as a
    /// subview of `parent`, then tells the tree, each module after its view
    /// is in place.
    void installView(ui::View& parent);
    /// Tells the tree, then takes the module's view (and those below it) out.
    void removeView();

protected:
    virtual std::shared_ptr<ui::View> makeView();
    /// Puts the submodules' views in place inside the module's bounds.
    virtual void layoutSubmodules() {}
    /// The view a submodule's view is put into: the module's own view, or a
    /// host view inside it.
    virtual ui::View& hostViewForSubmodule(WGViewModule& submodule);
    /// Called when a submodule's visibility changed.
    virtual void submoduleVisibilityChanged() { layoutSubmodules(); }
    /// Called with the submodule whose visibility changed; by default
    /// submoduleVisibilityChanged.
    virtual void submoduleDidChangeVisibility(WGViewModule&) { submoduleVisibilityChanged(); }
    /// Takes a submodule out of the list (its supermodule cleared).
    std::shared_ptr<WGViewModule> detachSubmodule(WGViewModule& module);
    void appendSubmodule(std::shared_ptr<WGViewModule> module);

    friend class WGContainerModule;

private:
    void notifyTree(bool installed, WGViewModule& module);
    void visibilityChanged();

    std::string _identifier;
    std::string _label;
    std::shared_ptr<ui::View> _view;
    WGViewModule* _supermodule = nullptr;
    WGWindowController* _windowController = nullptr;
    std::vector<std::shared_ptr<WGViewModule>> _submodules;
    bool _visible = true;
};

/// What owns a module tree and its window. The application's project window
/// controller derives from it.
class WG_EXPORT WGWindowController {
public:
    virtual ~WGWindowController();
    virtual WGViewModule* rootModule() const = 0;
};
