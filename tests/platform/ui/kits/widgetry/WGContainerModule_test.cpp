// A container's node tree: where the insert operations put a module, how
// rows, columns and tabs lay their modules out, taking a module out, and
// the dividers by which the user resizes an item.

#include <widgetry/WGContainerModule.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace wgcontainer_test {

// The module has nothing but an identifier, no size limits of its own. It comes back as a shared
// pointer because the container keeps it too, and a test that holds on to its copy can still look
// at the module after removal.
std::shared_ptr<WGViewModule> module(const char* identifier) { return std::make_shared<WGViewModule>(identifier); }

/// The tree as text: items by identifier, splits as C(...), R(...), T(...).
std::string shape(const WGContainerNode& node)
{
    // An item ends the recursion; a split writes its letter and then its subnodes in order, so a
    // column holding a and a row of n and b reads "C(a R(n b))".
    if (node.isItem())
        return node.identifier();
    // Whatever is neither a row nor tabs is written as a column.
    std::string text = node.kind() == WGContainerNode::Kind::row    ? "R("
                       : node.kind() == WGContainerNode::Kind::tabs ? "T("
                                                                    : "C(";
    // The space goes before the second and later subnodes, so an empty split reads "C()" and
    // nothing trails before the bracket.
    for (std::size_t i = 0; i < node.subnodes().size(); ++i)
        text += (i ? " " : "") + shape(*node.subnodes()[i]);
    return text + ")";
}

// Goes through window coordinates so that modules in different host views can be compared. The
// content views in these tests start at 0,0 and have no superview, so the numbers are also
// positions in the content. The module must have a view.
ui::Rect frameOf(WGViewModule& m) { return m.view()->convertRectToWindow(m.view()->bounds()); }

TEST(WGContainerModule, EachOperationPutsTheModuleBesideItsReference)
{
    // Every case starts from C(a b). An operation along the column's own direction puts n straight
    // into it; one across it wraps the reference and n in a new row, as in C(a R(n b)). The
    // NewParent names make a new split even where the direction already matches, hence C(C(a n)
    // b). An unknown operation or a missing reference falls back to appending at the end.
    struct Case {
        // A string rather than a literal, since some operation names are put together from a
        // constant and a suffix.
        std::string operation;
        const char* reference;
        const char* tree;
    } cases[] = {
        {WGContainerOperationInsertTop, "b", "C(a b n)"},
        {WGContainerOperationInsertBelow, "a", "C(a n b)"},
        {WGContainerOperationInsertLeft, "b", "C(a R(n b))"},
        {WGContainerOperationInsertRight, "a", "C(R(a n) b)"},
        {WGContainerOperationInsertLeftNewParent, "a", "C(R(n a) b)"},
        {std::string(WGContainerOperationInsertBelow) + "NewParent", "a", "C(C(a n) b)"},
        // Into the parent: the root, so at its end; outside: the whole tree
        // goes one level down.
        {std::string(WGContainerOperationInsertBelow) + "InsertIntoParent", "a", "C(a b n)"},
        {std::string(WGContainerOperationInsertLeftBelowOutside) + "NewParent", "a", "C(C(a b) n)"},
        {"no such operation", "a", "C(a b n)"},
        {WGContainerOperationInsertLeft, nullptr, "C(a b n)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Built anew for each case, because an insertion changes the tree the next one would start
        // from.
        WGContainerModule container("box", WGContainerModule::Direction::column);
        auto a = module("a");
        container.addSubmodule(a);
        container.addSubmodule(module("b"));
        WGContainerInsertContext context;
        context.operation = c.operation;
        context.referenceModule = c.reference ? container.moduleWithIdentifier(c.reference) : nullptr;
        container.addSubmodule(module("n"), context);
        EXPECT_EQ(shape(container.rootNode()), c.tree);
        // Stops the test here if n was not inserted, as the next line dereferences the node.
        ASSERT_NE(container.nodeOfItemWithIdentifier("n"), nullptr);
        EXPECT_EQ(container.nodeOfItemWithIdentifier("n")->module(), container.moduleWithIdentifier("n"));
        EXPECT_EQ(container.nodeOfItemWithIdentifier("zz"), nullptr);
    }
}

TEST(WGContainerModule, TheBorderPaddingInsetsTheSubmodulesUnlessIgnored)
{
    // With a padding of 4 the 400 by 300 content leaves 392 across. The top keeps its fixed 30
    // from y 4, so the bottom starts at 34 and gets 300 - 4 - 34 = 262.
    struct Case {
        const char* what;
        double padding;
        bool ignore;
        ui::Rect top, bottom;
    } cases[] = {
        {"no padding", 0, false, ui::Rect(0, 0, 400, 30), ui::Rect(0, 30, 400, 270)},
        {"4 points", 4, false, ui::Rect(4, 4, 392, 30), ui::Rect(4, 34, 392, 262)},
        {"4 points ignored", 4, true, ui::Rect(0, 0, 400, 30), ui::Rect(0, 30, 400, 270)},
        {"a negative padding is none", -3, false, ui::Rect(0, 0, 400, 30), ui::Rect(0, 30, 400, 270)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WGContainerModule container("box", WGContainerModule::Direction::column);
        auto top = module("top"), bottom = module("bottom");
        // The top has a fixed extent of 30 along the column; the bottom is added without one and
        // takes what remains.
        container.addSubmodule(top, 30);
        container.addSubmodule(bottom);
        ui::View content(ui::Rect(0, 0, 400, 300));
        container.view()->setFrame(content.bounds());
        container.installView(content);
        // Set after the view is installed, with no layout call before the frames are read, so the
        // setters themselves have to bring the layout up to date.
        container.setBorderPadding(c.padding);
        container.setIgnoreBorderPadding(c.ignore);
        EXPECT_EQ(container.ignoresBorderPadding(), c.ignore);
        EXPECT_EQ(frameOf(*top), c.top);
        EXPECT_EQ(frameOf(*bottom), c.bottom);
        // Lifting the flag lays the submodules out again with the padding.
        container.setIgnoreBorderPadding(false);
        // A negative padding counts as 0, so the case with -3 expects the full width of 400 here
        // as well.
        const double p = std::max(0.0, c.padding);
        EXPECT_EQ(frameOf(*top), ui::Rect(p, p, 400 - 2 * p, 30));
    }
}

TEST(WGContainerModule, NestedSplitsShareTheSpaceAndHiddenModulesTakeNone)
{
    // The column's height of 600 less the fixed 30 and 200 leaves 370 for the row. Within the row
    // the left item keeps 300 of the 1000 across and the right gets the other 700.
    WGContainerModule container("box", WGContainerModule::Direction::column);
    auto top = module("top"), left = module("left"), right = module("right"), bottom = module("bottom");
    container.addSubmodule(top, 30);
    container.addSubmodule(left, 300);
    // The right goes beside the left, across the column's direction, so the left moves into a new
    // row. Its 300, given while it was still in the column, then counts as its width. The 0 gives
    // the right no fixed extent.
    WGContainerInsertContext beside{WGContainerOperationInsertRight, left.get(), 0};
    container.addSubmodule(right, beside);
    container.addSubmodule(bottom, 200);
    ASSERT_EQ(shape(container.rootNode()), "C(top R(left right) bottom)");

    ui::View content(ui::Rect(0, 0, 1000, 600));
    container.view()->setFrame(content.bounds());
    container.installView(content);
    EXPECT_EQ(frameOf(*top), ui::Rect(0, 0, 1000, 30));
    EXPECT_EQ(frameOf(*left), ui::Rect(0, 30, 300, 370));
    EXPECT_EQ(frameOf(*right), ui::Rect(300, 30, 700, 370));
    EXPECT_EQ(frameOf(*bottom), ui::Rect(0, 400, 1000, 200));

    // Hidden by identifier: its space goes to the neighbours; a split with
    // nothing shown takes none either.
    EXPECT_TRUE(container.hideContainerItemWithIdentifier("left"));
    EXPECT_EQ(frameOf(*right), ui::Rect(0, 30, 1000, 370));
    // With the left hidden already, this empties the row. The bottom moves up to y 30 but keeps
    // its height of 200 instead of growing to 570.
    right->hide(nullptr);
    EXPECT_EQ(frameOf(*bottom), ui::Rect(0, 30, 1000, 200)) << "fixed extents stay fixed";
    // Both must be shown again before the frames are compared; the left's extent of 300 has
    // survived the hiding.
    EXPECT_TRUE(container.showContainerItemWithIdentifier("left"));
    right->show(nullptr);
    EXPECT_EQ(frameOf(*right), ui::Rect(300, 30, 700, 370));
    // An identifier that no item carries is reported by false.
    EXPECT_FALSE(container.hideContainerItemWithIdentifier("nobody"));

    // Taken out: the row gives way to the module left in it.
    std::shared_ptr<WGViewModule> taken = container.removeSubmodule(*right);
    // The container hands back the very module it held, cut off from its supermodule and its
    // superview. A row with one module left is dissolved, which puts the left directly into the
    // column.
    EXPECT_EQ(taken, right);
    EXPECT_EQ(right->supermodule(), nullptr);
    EXPECT_EQ(right->view()->superview(), nullptr);
    EXPECT_EQ(shape(container.rootNode()), "C(top left bottom)");
    EXPECT_EQ(container.submodules().size(), 3u);
    EXPECT_EQ(container.removeSubmodule(*right), nullptr) << "not a submodule any more";
}

TEST(WGContainerModule, TabsShowOneModuleAtATime)
{
    WGContainerModule tabs("tabs", WGContainerModule::Direction::tabs);
    auto one = module("one"), two = module("two"), three = module("three");
    for (const auto& m : {one, two, three})
        tabs.addSubmodule(m);
    // The first module added is the one shown; adding more does not change the choice.
    EXPECT_TRUE(tabs.isSubmoduleVisible(*one));
    EXPECT_FALSE(tabs.isSubmoduleVisible(*two));
    ui::View content(ui::Rect(0, 0, 200, 100));
    tabs.view()->setFrame(content.bounds());
    tabs.installView(content);
    EXPECT_EQ(frameOf(*one), ui::Rect(0, 0, 200, 100));

    // Unhiding a module in tabs selects it: the one shown before is hidden and the new one gets
    // the whole 200 by 100.
    three->unhide(nullptr);
    EXPECT_TRUE(tabs.isSubmoduleVisible(*three));
    EXPECT_FALSE(tabs.isSubmoduleVisible(*one));
    EXPECT_TRUE(one->view()->isHidden());
    EXPECT_EQ(frameOf(*three), ui::Rect(0, 0, 200, 100));
}

/// A module with limits on its size.
class Sized : public WGViewModule {
public:
    // The default upper limit is far beyond the 1000 by 600 content used here, so in practice it
    // does not bind.
    Sized(const char* identifier, ui::Size least, ui::Size most = {1.0e6, 1.0e6})
        : WGViewModule(identifier), _least(least), _most(most)
    {
    }
    // The divider reads these limits on both sides of an edge, so a drag is held by whichever is
    // met first.
    ui::Size viewMinSize() const override { return _least; }
    ui::Size viewMaxSize() const override { return _most; }

private:
    ui::Size _least, _most;
};

// The point is taken as a window location, which matches content coordinates since the content
// view has its origin at 0,0 and no superview.
ui::Event mouseAt(ui::EventType type, ui::Point p)
{
    ui::Event e;
    e.type = type;
    e.clickCount = 1;
    e.locationInWindow = p;
    return e;
}

TEST(WGContainerModule, AResizableItemsEdgeIsDraggedWithinTheLimitsOfBothSides)
{
    WGContainerModule container("box", WGContainerModule::Direction::column);
    auto top = std::make_shared<Sized>("top", ui::Size{0, 30}, ui::Size{1.0e6, 30});
    auto left = std::make_shared<Sized>("left", ui::Size{240, 0}, ui::Size{600, 1.0e6});
    auto right = std::make_shared<Sized>("right", ui::Size{400, 0});
    auto bottom = std::make_shared<Sized>("bottom", ui::Size{0, 100});
    container.addSubmodule(top, 30);
    container.addSubmodule(left, 300);
    container.addSubmodule(right, WGContainerInsertContext{WGContainerOperationInsertRight, left.get(), 0});
    container.addSubmodule(bottom, 200);
    // The left's resizable edge is the one towards the right; the bottom's is the one towards the
    // row above. That makes the two dividers expected below.
    container.nodeOfItemWithIdentifier("left")->setResizable(true);
    container.nodeOfItemWithIdentifier("bottom")->setResizable(true);
    // The top's neighbour (the row) shares what is left, but the top is not
    // resizable: no divider there.
    ui::View content(ui::Rect(0, 0, 1000, 600));
    container.view()->setFrame(content.bounds());
    container.installView(content);
    ASSERT_EQ(container.dividers().size(), 2u);

    // The strip either side of the left item's edge (x 297 to 303) takes
    // the presses, over the modules' views.
    ui::View* box = container.view().get();
    EXPECT_EQ(content.hitTest({297, 200}), box);
    EXPECT_EQ(content.hitTest({302.5, 200}), box);
    EXPECT_EQ(content.hitTest({296.5, 200}), left->view().get());
    EXPECT_EQ(content.hitTest({303.5, 200}), right->view().get());
    EXPECT_EQ(content.hitTest({500, 398}), box) << "the bottom item's edge at y 400";

    // The frames expected after the drag from one point to the other. The cases run in order on
    // the same container, so each starts where the last one ended and its first point has to lie
    // on the edge as it is by then. In the first, the press at 301 is 1 beyond the edge at 300, so
    // a move of 150 puts the edge at 450 and not at 451. In the last, a move of 290 would leave
    // the bottom a height of 10; its least of 100 stops the edge at y 500.
    struct Case {
        ui::Point from, to;
        const char* what;
        ui::Rect left, right, bottom;
    };
    const Case cases[] = {
        // The edge follows the pointer from where it was grabbed.
        {{301, 200}, {451, 250}, "wider", {0, 30, 450, 370}, {450, 30, 550, 370}, {0, 400, 1000, 200}},
        // Held by the right's smallest width (400), then the left's largest (600).
        {{450, 200}, {900, 200}, "the right's least", {0, 30, 600, 370}, {600, 30, 400, 370}, {0, 400, 1000, 200}},
        {{600, 200}, {100, 200}, "the left's least", {0, 30, 240, 370}, {240, 30, 760, 370}, {0, 400, 1000, 200}},
        // The bottom item lies after its edge: dragging up makes it taller.
        {{500, 399}, {500, 299}, "taller", {0, 30, 240, 270}, {240, 30, 760, 270}, {0, 300, 1000, 300}},
        {{500, 300}, {500, 590}, "the bottom's least", {0, 30, 240, 470}, {240, 30, 760, 470}, {0, 500, 1000, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A press that missed the divider would make the frames below meaningless, so the test
        // stops instead.
        ASSERT_EQ(content.hitTest(c.from), box);
        box->mouseDown(mouseAt(ui::EventType::leftMouseDown, c.from));
        box->mouseDragged(mouseAt(ui::EventType::leftMouseDragged, c.to));
        box->mouseUp(mouseAt(ui::EventType::leftMouseUp, c.to));
        EXPECT_EQ(frameOf(*left), c.left);
        EXPECT_EQ(frameOf(*right), c.right);
        EXPECT_EQ(frameOf(*bottom), c.bottom);
    }
    // The new extent is the item's own, as the layout describes it.
    EXPECT_EQ(container.nodeOfItemWithIdentifier("left")->fixedExtent(), 240);
    EXPECT_EQ(container.nodeOfItemWithIdentifier("bottom")->fixedExtent(), 100);
}

} // namespace wgcontainer_test

namespace wgcontainer_sublayout_test {

/// A module that writes what it hears into a shared log.
class LoggingModule : public WGViewModule {
public:
    // The log is held by reference and must outlive the module.
    LoggingModule(const char* identifier, std::vector<std::string>& log) : WGViewModule(identifier), _log(log) {}
    void viewWasInstalled() override
    {
        // Whether the view has a superview is read during the call, so the entry shows that the
        // view was already in its host when the module was told.
        _log.push_back(identifier() + " installed in " + (view()->superview() ? "a host" : "nothing"));
    }
    void viewWillBeRemoved() override
    {
        // Here the entry shows the opposite order: the module is told while its view is still in
        // the host, before it is detached.
        _log.push_back(identifier() + " removed from " + (view()->superview() ? "a host" : "nothing"));
    }

private:
    std::vector<std::string>& _log;
};

/// A container that keeps its first submodule in a host view of its own.
class HostingContainer : public WGContainerModule {
public:
    // The base class asks for a host view for each submodule it installs. This class answers with
    // its own view for the first one and leaves the others to the base, and it notes the modules
    // in the order they were added.
    HostingContainer() : WGContainerModule("box", Direction::column) {}
    std::shared_ptr<ui::View> host = std::make_shared<ui::View>();
    std::vector<std::string> added;

protected:
    ui::View& hostViewForSubmodule(WGViewModule& submodule) override
    {
        // The check for an empty list comes first, as front() may not be called on one.
        if (!submodules().empty() && &submodule == submodules().front().get()) {
            // The host joins the container's view on first use; later requests find it there and
            // do not add it again.
            if (!host->superview())
                view()->addSubview(host);
            return *host;
        }
        return WGContainerModule::hostViewForSubmodule(submodule);
    }
    void didAddSubmodule(WGViewModule& submodule) override { added.push_back(submodule.identifier()); }
};

TEST(WGContainerModule, ASubLayoutAddsItsModulesInOrderAndEachIsToldOfItsHost)
{
    // Declared before the container and so destroyed after it, which keeps the modules' references
    // to it valid for as long as they live.
    std::vector<std::string> log;
    // A sub-layout is a name with a list of makers, and no module exists until the layout is
    // applied. The third maker returns a null pointer on purpose, to show that it is skipped.
    WGContainerModule::registerSubLayout(
        {"TestPair",
         {[&log] { return std::static_pointer_cast<WGViewModule>(std::make_shared<LoggingModule>("first", log)); },
          [&log] { return std::static_pointer_cast<WGViewModule>(std::make_shared<LoggingModule>("second", log)); },
          [] { return std::shared_ptr<WGViewModule>(); }}});
    EXPECT_EQ(WGContainerModule::subLayoutWithName("No Such Layout"), nullptr);
    std::unique_ptr<WGContainerModule::WGModuleLayout> layout = WGContainerModule::subLayoutWithName("TestPair");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->name, "TestPair");
    // This counts makers, including the one that yields nothing; applying the layout gives two
    // submodules.
    EXPECT_EQ(layout->modules.size(), 3u);

    HostingContainer container;
    container.applySubLayout(*layout);
    ASSERT_EQ(container.submodules().size(), 2u) << "a maker that makes nothing adds nothing";
    EXPECT_EQ(container.added, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(wgcontainer_test::shape(container.rootNode()), "C(first second)");
    EXPECT_TRUE(log.empty()) << "no view yet";

    ui::View window(ui::Rect(0, 0, 200, 100));
    // Installing creates the view and places the submodules in their hosts, in the order they were
    // added.
    container.installView(window);
    EXPECT_EQ(log, (std::vector<std::string>{"first installed in a host", "second installed in a host"}));
    EXPECT_EQ(container.submodules()[0]->view()->superview(), container.host.get()) << "the container's host";
    EXPECT_EQ(container.submodules()[1]->view()->superview(), container.view().get());

    // Added later, into the view that exists: told too.
    container.applySubLayout({"late", {[&log] {
                                  return std::static_pointer_cast<WGViewModule>(
                                      std::make_shared<LoggingModule>("third", log));
                              }}});
    EXPECT_EQ(log.back(), "third installed in a host");

    log.clear();
    // This takes the views out but leaves the submodules in the container, so the loop below can
    // still check that each view, the one in the separate host included, has no superview.
    container.removeView();
    EXPECT_EQ(log, (std::vector<std::string>{"first removed from a host", "second removed from a host",
                                             "third removed from a host"}));
    for (const auto& sub : container.submodules())
        EXPECT_EQ(sub->view()->superview(), nullptr);
    // A second registration under a name replaces the first.
    WGContainerModule::registerSubLayout({"TestPair", {}});
    EXPECT_TRUE(WGContainerModule::subLayoutWithName("TestPair")->modules.empty());
}

} // namespace wgcontainer_sublayout_test
