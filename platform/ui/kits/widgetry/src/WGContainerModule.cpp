#include <widgetry/WGContainerModule.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

const char* const WGContainerOperationInsertTop = "WGContainerOperationInsertTop";
const char* const WGContainerOperationInsertBelow = "WGContainerOperationInsertBelow";
const char* const WGContainerOperationInsertLeft = "WGContainerOperationInsertLeft";
const char* const WGContainerOperationInsertRight = "WGContainerOperationInsertRight";
const char* const WGContainerOperationInsertLeftNewParent = "WGContainerOperationInsertLeftNewParent";
const char* const WGContainerOperationInsertLeftBelowOutside = "WGContainerOperationInsertLeftBelowOutside";

namespace {

constexpr std::string_view kNewParent = "NewParent";
constexpr std::string_view kIntoParent = "InsertIntoParent";

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

WGContainerNode::Kind kindOf(WGContainerModule::Direction d)
{
    switch (d) {
    case WGContainerModule::Direction::row:
        return WGContainerNode::Kind::row;
    case WGContainerModule::Direction::tabs:
        return WGContainerNode::Kind::tabs;
    case WGContainerModule::Direction::column:
        break;
    }
    return WGContainerNode::Kind::column;
}

} // namespace

bool WGContainerNode::isShown() const
{
    if (isItem())
        return _module && _module->isVisible();
    return std::any_of(_subnodes.begin(), _subnodes.end(), [](const auto& n) { return n->isShown(); });
}

WGContainerModuleDelegate::~WGContainerModuleDelegate() = default;

WGContainerInsertContext WGContainerModuleDelegate::containerModule(
    WGContainerModule&, WGViewModule&, const WGContainerInsertContext& context)
{
    return context;
}

WGContainerModule::WGContainerModule(std::string identifier, Direction direction)
    : WGViewModule(std::move(identifier)), _direction(direction), _root(std::make_unique<WGContainerNode>())
{
    _root->_kind = kindOf(direction);
}

WGContainerModule::~WGContainerModule() = default;

void WGContainerModule::addSubmodule(std::shared_ptr<WGViewModule> module, double fixedExtent)
{
    WGContainerInsertContext context;
    context.fixedExtent = fixedExtent;
    addSubmodule(std::move(module), context);
}

void WGContainerModule::addSubmodule(std::shared_ptr<WGViewModule> module, const WGContainerInsertContext& given)
{
    WGViewModule& added = *module;
    const WGContainerInsertContext context =
        _delegate ? _delegate->containerModule(*this, added, given) : given;
    auto item = std::make_unique<WGContainerNode>();
    item->_identifier = added.identifier();
    item->_module = &added;
    item->setFixedExtent(context.fixedExtent);
    appendSubmodule(std::move(module));
    insertNode(std::move(item), context);
    if (_direction == Direction::tabs && submodules().size() > 1)
        added.hide(this);
    if (hasView()) {
        added.installView(hostViewForSubmodule(added));
        layoutSubmodules();
    }
}

void WGContainerModule::insertNode(std::unique_ptr<WGContainerNode> item, const WGContainerInsertContext& context)
{
    WGContainerNode* reference = context.referenceModule ? findItem(*_root, context.referenceModule) : nullptr;
    std::string_view op = context.operation;
    const bool newParent = endsWith(op, kNewParent);
    const bool intoParent = endsWith(op, kIntoParent);
    if (newParent)
        op.remove_suffix(kNewParent.size());
    else if (intoParent)
        op.remove_suffix(kIntoParent.size());
    bool before = false;
    WGContainerNode::Kind kind = WGContainerNode::Kind::column;
    bool outside = false;
    if (op == WGContainerOperationInsertTop || op == WGContainerOperationInsertBelow) {
    } else if (op == WGContainerOperationInsertLeft) {
        before = true;
        kind = WGContainerNode::Kind::row;
    } else if (op == WGContainerOperationInsertRight) {
        kind = WGContainerNode::Kind::row;
    } else if (op == WGContainerOperationInsertLeftBelowOutside) {
        outside = true;
    } else {
        reference = nullptr;
    }
    if (reference && (intoParent || outside))
        reference = reference->_parent;
    if (!reference || reference == _root.get()) {
        if (reference && (newParent || _root->_kind != kind)) {
            // The whole tree goes one level down, beside the new item.
            auto old = std::move(_root);
            _root = std::make_unique<WGContainerNode>();
            _root->_kind = kind;
            old->_parent = _root.get();
            item->_parent = _root.get();
            _root->_subnodes.push_back(std::move(old));
            _root->_subnodes.insert(before ? _root->_subnodes.begin() : _root->_subnodes.end(), std::move(item));
            return;
        }
        item->_parent = _root.get();
        if (reference && before)
            _root->_subnodes.insert(_root->_subnodes.begin(), std::move(item));
        else
            _root->_subnodes.push_back(std::move(item));
        return;
    }
    WGContainerNode* parent = reference->_parent;
    auto at = std::find_if(parent->_subnodes.begin(), parent->_subnodes.end(),
                           [reference](const auto& n) { return n.get() == reference; });
    if (!newParent && parent->_kind == kind) {
        item->_parent = parent;
        parent->_subnodes.insert(before ? at : at + 1, std::move(item));
        return;
    }
    // A new split in the reference's place holds the reference and the item.
    auto split = std::make_unique<WGContainerNode>();
    split->_kind = kind;
    split->_parent = parent;
    split->_extent = 0;
    std::unique_ptr<WGContainerNode> moved = std::move(*at);
    moved->_parent = split.get();
    item->_parent = split.get();
    split->_subnodes.push_back(std::move(moved));
    split->_subnodes.insert(before ? split->_subnodes.begin() : split->_subnodes.end(), std::move(item));
    *at = std::move(split);
}

std::shared_ptr<WGViewModule> WGContainerModule::removeSubmodule(WGViewModule& module)
{
    WGContainerNode* node = findItem(*_root, &module);
    if (!node)
        return nullptr;
    if (module.hasView())
        module.removeView();
    WGContainerNode* parent = node->_parent;
    parent->_subnodes.erase(std::find_if(parent->_subnodes.begin(), parent->_subnodes.end(),
                                         [node](const auto& n) { return n.get() == node; }));
    // A split left with one subnode gives way to it.
    if (parent != _root.get() && parent->_subnodes.size() == 1) {
        WGContainerNode* grand = parent->_parent;
        auto at = std::find_if(grand->_subnodes.begin(), grand->_subnodes.end(),
                               [parent](const auto& n) { return n.get() == parent; });
        std::unique_ptr<WGContainerNode> only = std::move(parent->_subnodes.front());
        only->_parent = grand;
        *at = std::move(only);
    }
    std::shared_ptr<WGViewModule> kept = detachSubmodule(module);
    layoutSubmodules();
    return kept;
}

WGContainerNode* WGContainerModule::findItem(WGContainerNode& node, const WGViewModule* module) const
{
    if (node.isItem())
        return node._module == module ? &node : nullptr;
    for (const auto& sub : node._subnodes)
        if (WGContainerNode* found = findItem(*sub, module))
            return found;
    return nullptr;
}

WGContainerNode* WGContainerModule::nodeOfItemWithIdentifier(const std::string& identifier) const
{
    std::vector<WGContainerNode*> pending{_root.get()};
    while (!pending.empty()) {
        WGContainerNode* n = pending.back();
        pending.pop_back();
        if (n->isItem() && n->_identifier == identifier)
            return n;
        for (const auto& sub : n->_subnodes)
            pending.push_back(sub.get());
    }
    return nullptr;
}

bool WGContainerModule::hideContainerItemWithIdentifier(const std::string& identifier)
{
    WGContainerNode* node = nodeOfItemWithIdentifier(identifier);
    if (!node)
        return false;
    node->_module->hide(this);
    return true;
}

bool WGContainerModule::showContainerItemWithIdentifier(const std::string& identifier)
{
    WGContainerNode* node = nodeOfItemWithIdentifier(identifier);
    if (!node)
        return false;
    node->_module->show(this);
    return true;
}

void WGContainerModule::submoduleDidChangeVisibility(WGViewModule& submodule)
{
    if (_direction == Direction::tabs && submodule.isVisible()) {
        // One tab at a time.
        for (const auto& other : submodules())
            if (other.get() != &submodule)
                other->hide(this);
    }
    layoutSubmodules();
}

rt::Json WGContainerModule::layoutDictionary() const
{
    rt::Json d = rt::Json::object();
    d.set("Class", rt::Json::string(moduleClassName()));
    d.set("Identifier", rt::Json::string(identifier()));
    d.set("Visible", rt::Json::boolean(isVisible()));
    d.set("Node", describe(*_root));
    return d;
}

rt::Json WGContainerModule::describe(const WGContainerNode& node)
{
    rt::Json d;
    if (node.isItem()) {
        d = node.module() ? node.module()->layoutDictionary() : rt::Json::object();
    } else {
        d = rt::Json::object();
        d.set("Kind", rt::Json::string(node.kind() == WGContainerNode::Kind::row    ? "row"
                                       : node.kind() == WGContainerNode::Kind::tabs ? "tabs"
                                                                                    : "column"));
        rt::Json subs = rt::Json::array();
        for (const auto& sub : node.subnodes())
            subs.append(describe(*sub));
        d.set("Subs", std::move(subs));
    }
    if (node.fixedExtent() > 0)
        d.set("Extent", rt::Json::number(node.fixedExtent()));
    return d;
}

// The container's view: it lays the submodules out whenever its frame
// changes and takes the presses on the dividers, which lie over the edges
// of its submodules' views.
class WGContainerModule::ContainerView final : public ui::View {
public:
    explicit ContainerView(WGContainerModule& module) : _module(module) {}
    void frameDidChange(const ui::Rect&) override { _module.layoutSubmodules(); }
    ui::View* hitTest(ui::Point p) override
    {
        if (isHidden() || !frame().contains(p))
            return nullptr;
        const ui::Point local{p.x - frame().minX() + bounds().minX(), p.y - frame().minY() + bounds().minY()};
        if (_module.dividerAtPoint(local) >= 0)
            return this;
        return ui::View::hitTest(p);
    }
    void mouseDown(const ui::Event& e) override
    {
        const ui::Point p = convertFromWindow(e.locationInWindow);
        _dragged = _module.dividerAtPoint(p);
        if (_dragged < 0)
            return;
        const Divider& d = _module.dividers()[static_cast<std::size_t>(_dragged)];
        _offset = (d.vertical ? p.x : p.y) - d.position;
    }
    void mouseDragged(const ui::Event& e) override
    {
        if (_dragged < 0 || static_cast<std::size_t>(_dragged) >= _module.dividers().size())
            return;
        const ui::Point p = convertFromWindow(e.locationInWindow);
        const bool vertical = _module.dividers()[static_cast<std::size_t>(_dragged)].vertical;
        _module.setPositionOfDivider((vertical ? p.x : p.y) - _offset, _dragged);
    }
    void mouseUp(const ui::Event& e) override
    {
        mouseDragged(e);
        _dragged = -1;
    }

private:
    WGContainerModule& _module;
    int _dragged = -1;
    double _offset = 0;
};

std::shared_ptr<ui::View> WGContainerModule::makeView() { return std::make_shared<ContainerView>(*this); }

void WGContainerModule::layoutSubmodules()
{
    if (!hasView())
        return;
    _dividers.clear();
    ui::Rect r = view()->bounds();
    if (!_ignoreBorderPadding && _borderPadding > 0) {
        const double p = std::min(_borderPadding, std::min(r.width(), r.height()) / 2);
        r = ui::Rect(r.minX() + p, r.minY() + p, r.width() - 2 * p, r.height() - 2 * p);
    }
    place(*_root, r);
    view()->setNeedsDisplay();
}

void WGContainerModule::setBorderPadding(double padding)
{
    const double p = std::isfinite(padding) && padding > 0 ? padding : 0;
    if (p == _borderPadding)
        return;
    _borderPadding = p;
    layoutSubmodules();
}

void WGContainerModule::setIgnoreBorderPadding(bool ignore)
{
    if (ignore == _ignoreBorderPadding)
        return;
    _ignoreBorderPadding = ignore;
    layoutSubmodules();
}

int WGContainerModule::dividerAtPoint(ui::Point p) const
{
    for (std::size_t i = 0; i < _dividers.size(); ++i)
        if (_dividers[i].grabRect.contains(p))
            return static_cast<int>(i);
    return -1;
}

void WGContainerModule::setPositionOfDivider(double position, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= _dividers.size() || !std::isfinite(position))
        return;
    const Divider d = _dividers[static_cast<std::size_t>(index)];
    // The item's edge away from the divider stays where it is.
    const double extent = d.itemBefore ? d.node->fixedExtent() + (position - d.position)
                                       : d.node->fixedExtent() - (position - d.position);
    const double held = std::round(std::clamp(extent, d.minimumExtent, std::max(d.minimumExtent, d.maximumExtent)));
    if (held == d.node->fixedExtent())
        return;
    d.node->setFixedExtent(held);
    layoutSubmodules();
}

double WGContainerModule::minimumExtent(const WGContainerNode& node, bool alongRow)
{
    if (!node.isShown())
        return 0;
    if (node.isItem()) {
        const ui::Size least = node.module()->viewMinSize();
        return std::max(0.0, alongRow ? least.width : least.height);
    }
    // Along the split's own axis its parts add up; across it (and in tabs)
    // the largest holds.
    const bool adds = node.kind() == (alongRow ? WGContainerNode::Kind::row : WGContainerNode::Kind::column);
    double total = 0;
    for (const auto& sub : node.subnodes()) {
        if (!sub->isShown())
            continue;
        const double least = minimumExtent(*sub, alongRow);
        total = adds ? total + std::max(sub->fixedExtent(), least) : std::max(total, least);
    }
    return total;
}

void WGContainerModule::place(WGContainerNode& node, const ui::Rect& frame)
{
    if (node.isItem()) {
        if (node._module && node._module->isVisible())
            node._module->view()->setFrame(frame);
        return;
    }
    if (node._kind == WGContainerNode::Kind::tabs) {
        for (const auto& sub : node._subnodes)
            if (sub->isShown())
                place(*sub, frame);
        return;
    }
    const bool column = node._kind == WGContainerNode::Kind::column;
    const double total = column ? frame.height() : frame.width();
    double fixed = 0;
    int flexible = 0;
    for (const auto& sub : node._subnodes) {
        if (!sub->isShown())
            continue;
        if (sub->_extent > 0)
            fixed += sub->_extent;
        else
            ++flexible;
    }
    const double share = flexible ? std::max(0.0, total - fixed) / flexible : 0;
    // Whole points, so that neighbours meet without a seam.
    double at = 0;
    struct Placed {
        WGContainerNode* node;
        double start, end;
    };
    std::vector<Placed> placed;
    for (const auto& sub : node._subnodes) {
        if (!sub->isShown())
            continue;
        const double start = std::round(at);
        at += sub->_extent > 0 ? sub->_extent : share;
        const double end = std::round(std::min(at, total));
        placed.push_back({sub.get(), start, end});
        place(*sub, column ? ui::Rect(frame.minX(), frame.minY() + start, frame.width(), end - start)
                           : ui::Rect(frame.minX() + start, frame.minY(), end - start, frame.height()));
    }
    // The edges between a resizable item and a neighbour that shares.
    const double base = column ? frame.minY() : frame.minX();
    for (std::size_t i = 0; i + 1 < placed.size(); ++i) {
        const Placed& a = placed[i];
        const Placed& b = placed[i + 1];
        const auto resizable = [](const WGContainerNode* n) {
            return n->isItem() && n->isResizable() && n->fixedExtent() > 0 && n->module();
        };
        const bool itemBefore = resizable(a.node) && b.node->fixedExtent() == 0;
        const bool itemAfter = !itemBefore && resizable(b.node) && a.node->fixedExtent() == 0;
        if (!itemBefore && !itemAfter)
            continue;
        const Placed& item = itemBefore ? a : b;
        const Placed& other = itemBefore ? b : a;
        Divider d;
        d.node = item.node;
        d.vertical = !column;
        d.itemBefore = itemBefore;
        d.position = base + a.end;
        const ui::Size least = item.node->_module->viewMinSize(), most = item.node->_module->viewMaxSize();
        d.minimumExtent = std::max(0.0, column ? least.height : least.width);
        const double room = (item.end - item.start) + (other.end - other.start) - minimumExtent(*other.node, !column);
        d.maximumExtent = std::max(d.minimumExtent, std::min(column ? most.height : most.width, room));
        d.grabRect = column ? ui::Rect(frame.minX(), d.position - kDividerSlack, frame.width(), 2 * kDividerSlack)
                            : ui::Rect(d.position - kDividerSlack, frame.minY(), 2 * kDividerSlack, frame.height());
        _dividers.push_back(d);
    }
}

namespace {

std::map<std::string, WGContainerModule::WGModuleLayout>& subLayouts()
{
    static std::map<std::string, WGContainerModule::WGModuleLayout> layouts;
    return layouts;
}

} // namespace

void WGContainerModule::registerSubLayout(WGModuleLayout layout)
{
    std::string name = layout.name;
    subLayouts()[name] = std::move(layout);
}

std::unique_ptr<WGContainerModule::WGModuleLayout> WGContainerModule::subLayoutWithName(const std::string& name)
{
    const auto it = subLayouts().find(name);
    if (it == subLayouts().end())
        return nullptr;
    return std::make_unique<WGModuleLayout>(it->second);
}

void WGContainerModule::applySubLayout(const WGModuleLayout& layout)
{
    for (const auto& make : layout.modules) {
        std::shared_ptr<WGViewModule> module = make ? make() : nullptr;
        if (!module)
            continue;
        WGViewModule& added = *module;
        addSubmodule(std::move(module));
        didAddSubmodule(added);
    }
}
