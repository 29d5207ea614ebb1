/*
 * Keeps a tree of modules, in which a module makes its view when first asked and holds its
 * submodules in order. Installing goes down the tree: a submodule's view goes into the host view
 * its parent picks, and once a branch is in place the whole tree is told, from the root.
 * Visibility lives in the module and is copied to the view, so it can change before there is a
 * view. Parent links are plain pointers, set by appendSubmodule and cleared by detachSubmodule,
 * and the upward walks depend on them.
 */
#include <widgetry/WGViewModule.h>

#include <ui/View.h>

#include <functional>

namespace {

// A module's view: it lays its module's submodules out whenever its frame
// changes.
class ModuleView final : public ui::View {
public:
    void frameDidChange(const ui::Rect&) override
    {
        // The function is empty until makeView has filled it, and calling an empty std::function
        // throws.
        if (_layout)
            _layout();
    }
    std::function<void()> _layout;
};

} // namespace

WGViewModule::WGViewModule(std::string identifier, std::string label)
    : _identifier(std::move(identifier)), _label(std::move(label))
{
}

WGViewModule::~WGViewModule() = default;

const std::shared_ptr<ui::View>& WGViewModule::view()
{
    if (!_view)
        _view = makeView();
    return _view;
}

std::shared_ptr<ui::View> WGViewModule::makeView()
{
    auto view = std::make_shared<ModuleView>();
    view->_layout = [this] { layoutSubmodules(); };
    return view;
}

WGViewModule* WGViewModule::rootModule()
{
    WGViewModule* m = this;
    while (m->_supermodule)
        m = m->_supermodule;
    return m;
}

// Searches depth first, a module before its submodules, so of two modules with the same identifier
// the first in that order wins.
WGViewModule* WGViewModule::moduleWithIdentifier(const std::string& identifier)
{
    if (_identifier == identifier)
        return this;
    for (const auto& sub : _submodules)
        if (WGViewModule* found = sub->moduleWithIdentifier(identifier))
            return found;
    return nullptr;
}

// The walk starts at the parent, so a module is not its own ancestor, and null gives false.
bool WGViewModule::isAncestorOfModule(const WGViewModule* module) const
{
    for (const WGViewModule* m = module ? module->_supermodule : nullptr; m; m = m->_supermodule)
        if (m == this)
            return true;
    return false;
}

// Only the root's controller counts; one held by a submodule is not looked at.
WGWindowController* WGViewModule::windowController() const
{
    const WGViewModule* m = this;
    while (m->_supermodule)
        m = m->_supermodule;
    return m->_windowController;
}

rt::Json WGViewModule::layoutDictionary() const
{
    rt::Json d = rt::Json::object();
    d.set("Class", rt::Json::string(moduleClassName()));
    d.set("Identifier", rt::Json::string(_identifier));
    d.set("Visible", rt::Json::boolean(_visible));
    if (!_submodules.empty()) {
        rt::Json subs = rt::Json::array();
        for (const auto& sub : _submodules)
            subs.append(sub->layoutDictionary());
        d.set("Subs", std::move(subs));
    }
    return d;
}

void WGViewModule::hide(WGViewModule*)
{
    if (!_visible)
        return;
    _visible = false;
    visibilityChanged();
}

void WGViewModule::show(WGViewModule*)
{
    if (_visible)
        return;
    _visible = true;
    visibilityChanged();
}

// A visible module inside a hidden one still cannot be seen, so every module up to the root is
// shown. Those already visible return early from show and report nothing.
void WGViewModule::unhide(WGViewModule* sender)
{
    for (WGViewModule* m = this; m; m = m->_supermodule)
        m->show(sender);
}

void WGViewModule::visibilityChanged()
{
    // Tests the field rather than calling view(), which would create the view. With none yet,
    // installView applies the flag later.
    if (_view)
        _view->setHidden(!_visible);
    if (_supermodule)
        _supermodule->submoduleDidChangeVisibility(*this);
}

void WGViewModule::moduleViewWasInstalled(WGViewModule&) {}

void WGViewModule::moduleViewWillBeRemoved(WGViewModule&) {}

void WGViewModule::appendSubmodule(std::shared_ptr<WGViewModule> module)
{
    module->_supermodule = this;
    _submodules.push_back(std::move(module));
}

std::shared_ptr<WGViewModule> WGViewModule::detachSubmodule(WGViewModule& module)
{
    for (auto it = _submodules.begin(); it != _submodules.end(); ++it) {
        if (it->get() != &module)
            continue;
        // This copy keeps the module alive once the list's own reference is erased.
        std::shared_ptr<WGViewModule> kept = *it;
        _submodules.erase(it);
        kept->_supermodule = nullptr;
        return kept;
    }
    return nullptr;
}

ui::View& WGViewModule::hostViewForSubmodule(WGViewModule&) { return *view(); }

void WGViewModule::installView(ui::View& parent)
{
    const std::shared_ptr<ui::View>& own = view();
    own->setHidden(!_visible);
    parent.addSubview(own);
    viewWasInstalled();
    for (const auto& sub : _submodules)
        sub->installView(hostViewForSubmodule(*sub));
    // Runs after the loop, so that all submodule views are in their hosts when they are laid out.
    layoutSubmodules();
    notifyTree(true, *this);
    update();
}

void WGViewModule::removeView()
{
    // Goes out before any view is taken away, so listeners still find the branch in place.
    notifyTree(false, *this);
    for (const auto& sub : _submodules)
        sub->removeView();
    if (_view) {
        viewWillBeRemoved();
        _view->removeFromSuperview();
    }
}

void WGViewModule::notifyTree(bool installed, WGViewModule& module)
{
    // Every module of the tree hears of it, from the root down.
    std::vector<WGViewModule*> pending{rootModule()};
    while (!pending.empty()) {
        WGViewModule* m = pending.back();
        pending.pop_back();
        if (installed)
            m->moduleViewWasInstalled(module);
        else
            m->moduleViewWillBeRemoved(module);
        // The stack gives back the last entry first; pushing in reverse makes the first submodule
        // the next one visited.
        for (auto it = m->_submodules.rbegin(); it != m->_submodules.rend(); ++it)
            pending.push_back(it->get());
    }
}

WGWindowController::~WGWindowController() = default;
