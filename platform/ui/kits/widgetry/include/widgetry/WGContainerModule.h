#pragma once

#include <widgetry/WGViewModule.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Operations that place a submodule relative to a reference module. The
/// base operations put the new module beside the reference: stacked on its
/// bottom edge, at the top of what lies under it (Top), below it (Below;
/// the same place, named for a module that belongs under the reference's
/// area), left of it (Left) or right of it (Right). Two suffixes
/// change where: "NewParent" always gives the pair a new node of their own
/// in the reference's place; "InsertIntoParent" takes the reference's parent
/// node as the reference. InsertLeftBelowOutside puts the module below the
/// reference's parent node, outside it, across its whole width.
WG_EXPORT extern const char* const WGContainerOperationInsertTop;
WG_EXPORT extern const char* const WGContainerOperationInsertBelow;
WG_EXPORT extern const char* const WGContainerOperationInsertLeft;
WG_EXPORT extern const char* const WGContainerOperationInsertRight;
WG_EXPORT extern const char* const WGContainerOperationInsertLeftNewParent;
WG_EXPORT extern const char* const WGContainerOperationInsertLeftBelowOutside;

class WGContainerModule;

/// One node of a container's tree: an item (a submodule, by identifier) or
/// a split laying its subnodes out in a row, a column or as tabs (one shown
/// at a time).
class WG_EXPORT WGContainerNode {
public:
    enum class Kind { item, column, row, tabs };

    Kind kind() const { return _kind; }
    bool isItem() const { return _kind == Kind::item; }
    /// The item's module identifier; empty for a split.
    const std::string& identifier() const { return _identifier; }
    WGViewModule* module() const { return _module; }
    WGContainerNode* parentNode() const { return _parent; }
    const std::vector<std::unique_ptr<WGContainerNode>>& subnodes() const { return _subnodes; }
    /// Height in a column, width in a row; 0: a share of what is left.
    double fixedExtent() const { return _extent; }
    void setFixedExtent(double extent) { _extent = extent > 0 ? extent : 0; }
    /// Whether the user can drag the edge between this item (with a fixed
    /// extent) and a neighbour that shares what is left, to change the
    /// extent; off unless set.
    bool isResizable() const { return _resizable; }
    void setResizable(bool resizable) { _resizable = resizable; }
    /// Whether a visible module lies at or below the node.
    bool isShown() const;

private:
    friend class WGContainerModule;
    Kind _kind = Kind::item;
    std::string _identifier;
    WGViewModule* _module = nullptr;
    WGContainerNode* _parent = nullptr;
    std::vector<std::unique_ptr<WGContainerNode>> _subnodes;
    double _extent = 0;
    bool _resizable = false;
};

/// Where a submodule about to be added goes: an operation and its
/// reference module (none: at the end of the root node), and its extent.
struct WG_EXPORT WGContainerInsertContext {
    std::string operation;
    WGViewModule* referenceModule = nullptr;
    double fixedExtent = 0;
};

/// Decides where the submodules of a container go as they are added.
class WG_EXPORT WGContainerModuleDelegate {
public:
    virtual ~WGContainerModuleDelegate();
    /// Answers the context to add `submodule` with (by default the one given).
    virtual WGContainerInsertContext containerModule(WGContainerModule& container, WGViewModule& submodule,
                                                     const WGContainerInsertContext& context);
};

/// A module that lays its submodules out by a tree of nodes: rows and
/// columns, nested, and tab nodes. In a row or column an item with a fixed
/// extent keeps it and the others share what is left equally; hidden
/// modules take no space, nor do splits with nothing shown. The edge
/// between a resizable item and a sharing neighbour is a divider: dragging
/// it (a few points either side of the edge) changes the item's extent,
/// within the item module's smallest and largest size and the neighbour's
/// smallest.
class WG_EXPORT WGContainerModule : public WGViewModule {
public:
    /// tabs: one submodule shown at a time; showing one hides the others.
    enum class Direction { column, row, tabs };

    WGContainerModule(std::string identifier, Direction direction);
    ~WGContainerModule() override;

    Direction direction() const { return _direction; }
    const char* moduleClassName() const override { return "WGContainerModule"; }
    /// Adds the node tree ("Node": splits with "Kind" and "Subs", items as
    /// their module's description, with "Extent" when fixed).
    rt::Json layoutDictionary() const override;
    /// Adds `module` at the end of the root node, with a fixed extent (0:
    /// flexible).
    void addSubmodule(std::shared_ptr<WGViewModule> module, double fixedExtent = 0);
    /// Adds `module` where the context says, after asking the delegate.
    /// An unknown operation or a reference that is no item here adds at the
    /// end of the root node.
    void addSubmodule(std::shared_ptr<WGViewModule> module, const WGContainerInsertContext& context);
    /// A named list of the modules the kit adds to a container, in order.
    struct WGModuleLayout {
        std::string name;
        std::vector<std::function<std::shared_ptr<WGViewModule>()>> modules;
    };
    /// Registers a sub-layout under its name (a second one replaces it).
    static void registerSubLayout(WGModuleLayout layout);
    /// A copy of the sub-layout of that name, or null when none is known.
    static std::unique_ptr<WGModuleLayout> subLayoutWithName(const std::string& name);
    /// Makes the sub-layout's modules in order and adds each at the end of
    /// the root node, telling didAddSubmodule after each.
    void applySubLayout(const WGModuleLayout& layout);

    /// Takes the submodule out (its view too); answers it, or null when it
    /// is not a submodule here. A split left with one subnode gives way to it.
    std::shared_ptr<WGViewModule> removeSubmodule(WGViewModule& module);
    bool isSubmoduleVisible(const WGViewModule& module) const { return module.isVisible(); }

    /// The space the container keeps between its edges and its submodules,
    /// on every side (none unless set), and whether it lays the submodules
    /// out to its edges all the same (a container inside another whose
    /// modules must line up with their neighbours outside it).
    double borderPadding() const { return _borderPadding; }
    void setBorderPadding(double padding);
    bool ignoresBorderPadding() const { return _ignoreBorderPadding; }
    void setIgnoreBorderPadding(bool ignore);

    /// The tree: the root node has the container's direction.
    WGContainerNode& rootNode() { return *_root; }
    /// The item node of the submodule with the identifier, or null.
    WGContainerNode* nodeOfItemWithIdentifier(const std::string& identifier) const;
    /// Hides or shows the submodule with the identifier (false: none here).
    bool hideContainerItemWithIdentifier(const std::string& identifier);
    bool showContainerItemWithIdentifier(const std::string& identifier);

    /// The tab view type of a tab container (6: no tabs and no border, a
    /// header control stands in for them).
    int tabViewType() const { return _tabViewType; }
    void setTabViewType(int type) { _tabViewType = type; }

    WGContainerModuleDelegate* delegate() const { return _delegate; }
    /// Not owned.
    void setDelegate(WGContainerModuleDelegate* delegate) { _delegate = delegate; }

    /// A draggable edge as the last layout placed it.
    struct Divider {
        /// The resizable item whose extent the edge sets.
        WGContainerNode* node = nullptr;
        /// Side by side (the edge is a vertical line) or stacked.
        bool vertical = true;
        /// Whether the item lies before the edge (left of it, or above).
        bool itemBefore = true;
        /// The edge along the split's axis, in the container view's bounds.
        double position = 0;
        /// The strip across the split where the edge is grabbed.
        ui::Rect grabRect;
        /// The limits of the item's extent while dragging.
        double minimumExtent = 0, maximumExtent = 0;
    };
    /// Points either side of an edge that grab it.
    static constexpr double kDividerSlack = 3;
    const std::vector<Divider>& dividers() const { return _dividers; }
    /// The divider whose strip holds a point of the container view's
    /// bounds, or −1.
    int dividerAtPoint(ui::Point p) const;
    /// Puts divider `index`'s edge at `position` (along its axis, in the
    /// container view's bounds), within its limits, and lays out again.
    void setPositionOfDivider(double position, int index);

protected:
    /// Sent after a sub-layout added a submodule.
    virtual void didAddSubmodule(WGViewModule&) {}

    void layoutSubmodules() override;
    void submoduleDidChangeVisibility(WGViewModule& submodule) override;
    /// The container's view: it takes presses on the dividers.
    std::shared_ptr<ui::View> makeView() override;

private:
    class ContainerView;
    void place(WGContainerNode& node, const ui::Rect& frame);
    static double minimumExtent(const WGContainerNode& node, bool alongRow);
    static rt::Json describe(const WGContainerNode& node);
    WGContainerNode* findItem(WGContainerNode& node, const WGViewModule* module) const;
    void insertNode(std::unique_ptr<WGContainerNode> item, const WGContainerInsertContext& context);

    Direction _direction;
    std::unique_ptr<WGContainerNode> _root;
    WGContainerModuleDelegate* _delegate = nullptr;
    int _tabViewType = 0;
    std::vector<Divider> _dividers;
    double _borderPadding = 0;
    bool _ignoreBorderPadding = false;
};
