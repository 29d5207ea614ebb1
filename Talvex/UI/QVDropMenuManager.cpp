/*
 * Shows a floating menu of drop choices while a drag rests in one place, and runs the chosen
 * item's action just after the drop. The drag manager calls in through a presenter: entering sets
 * the delay and the clock, updates test whether the pointer has rested long enough, and showing
 * builds the window with one view per item. The item views then take the drag themselves and hand
 * a drop back to the manager. The manager holds the window, its drop target and the timers;
 * without a main loop there are no timers and delayed work runs at once.
 */
#include <Talvex/UI/QVDropMenuManager.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/Undo/QVPasteList.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <widgetry/WGFont.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWellHeight = 40;
constexpr double kItemPitch = 43;
constexpr double kItemTop = 16;
constexpr double kItemLeft = 21;
constexpr double kIndentStep = 15;
constexpr double kTextPadding = 14;
constexpr double kIconGap = 7;
constexpr double kWatchInterval = 0.2;
constexpr double kCloseDelay = 0.4;
constexpr double kDelayedDropDelay = 0.01;

ui::TextAttributes mainTextAttributes() { return ContextSpecificAdditions::dropMenuMainTextAttributes().textAttributes(); }

ui::TextAttributes subTextAttributes()
{
    ui::TextAttributes attributes;
    attributes.font = WGFont::systemFontOfSize(11);
    return attributes;
}

/// The width of a line of text, measured through an image painter (an
/// estimate of 7 points a character where none can be made).
double textWidth(const std::string& text, const ui::TextAttributes& attributes)
{
    if (text.empty())
        return 0;
    // The estimate is set first so that it stands when paintIntoImage does not run the lambda: a
    // text of 10 bytes then counts as 70 points.
    double width = 7.0 * static_cast<double>(text.size());
    ui::Image probe(1, 1, 1.0);
    ui::paintIntoImage(probe, [&](ui::Painter& p) { width = p.measureText(text, attributes).width; });
    return width;
}

// The menu's text colours: white on the dark wells, black on the lit ones.
ui::Color dropMenuMainText() { return ui::Color::bytes(240, 240, 240); }
ui::Color dropMenuSubText() { return ui::Color::bytes(180, 180, 180); }
ui::Color dropMenuMainTextHighlight() { return ui::Color::bytes(20, 20, 20); }
ui::Color dropMenuSubTextHighlight() { return ui::Color::bytes(60, 60, 60); }

// Asked before each use of the loop. Where it is false the clock reads 0, so a resting drag never
// becomes due, and closing and dropping happen directly instead of through a timer.
bool haveMainLoop() { return rt::MainLoop::main() != nullptr; }

} // namespace

QVDropMenuDropTarget::~QVDropMenuDropTarget() = default;

// --- QVDropMenuView ------------------------------------------------------------------------------

QVDropMenuView::QVDropMenuView(const ui::Rect& frame) : ui::View(frame) {}

QVDropMenuView::~QVDropMenuView() = default;

// A view without an owner set falls back to the shared manager, so the drag handlers can use the
// result without a null test.
QVDropMenuManager& QVDropMenuView::owner() const { return _owner ? *_owner : QVDropMenuManager::manager(); }

std::vector<std::string> QVDropMenuView::registeredDraggedTypes() const
{
    return {QVPasteList::kPasteboardType, rt::Pasteboard::kTypeFileNames};
}

// "Pressed" in a name is the lit state. The "Selected" pair belongs to the items that are not the
// default; the default is the first item of the menu.
const char* QVDropMenuView::wellImageName(bool isDefault, bool highlighted)
{
    if (isDefault)
        return highlighted ? "M_DropMenu_Well_Pressed" : "M_DropMenu_Well_Normal";
    return highlighted ? "M_DropMenu_Well_Selected_Pressed" : "M_DropMenu_Well_Selected_Normal";
}

void QVDropMenuView::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    const ui::Color mainColor =
        _highlightState ? dropMenuMainTextHighlight() : dropMenuMainText();
    const ui::Color subColor = _highlightState ? dropMenuSubTextHighlight() : dropMenuSubText();
    painter.drawImage(KWImageForResource(wellImageName(_isDefault, _highlightState)), b);

    double textLeft = 7;
    if (!_icon.isNull()) {
        const ui::Size s = _icon.size();
        // Centres the icon vertically, with its bottom edge rounded to a whole point. In a well of
        // height 40 at y 0, an icon 17 high gives floor(20 + 8.5 + 0.5) - 17 = 12.
        const double top = std::floor((b.minY() + b.height() / 2) + s.height / 2 + 0.5) - s.height;
        painter.drawImage(_icon, ui::Rect(b.minX() + 7, top, s.width, s.height));
        // 7 points before the icon and 7 after it. determineWellWidth counts the same margins, so
        // a change here needs one there.
        textLeft = s.width + 14;
    }
    ui::TextAttributes main = mainTextAttributes();
    main.color = mainColor;
    const bool haveSub = !_subText.empty();
    // A main text alone sits 6 points down; with a sub text it moves to the top edge to leave room
    // for the second line at 17.
    const double mainTop = haveSub ? 0 : 6;
    painter.drawText(_mainText, ui::Rect(b.minX() + textLeft, b.minY() + mainTop, b.width() - textLeft, 17), main);
    if (haveSub) {
        ui::TextAttributes sub = subTextAttributes();
        sub.color = subColor;
        painter.drawText(_subText, ui::Rect(b.minX() + textLeft, b.minY() + 17, b.width() - textLeft, 14), sub);
    }
}

ui::DragOperation QVDropMenuView::draggingEntered(const ui::DraggingInfo& info)
{
    ui::Window* w = window();
    if (!w || !info.window)
        return ui::kDragOperationNone;
    // The drag's location is relative to the window named in info, which need not be the menu's
    // own, so both are compared in screen coordinates. A drag outside the menu's frame is refused
    // and lights nothing.
    const ui::Point screen{info.window->frame().minX() + info.locationInWindow.x,
                           info.window->frame().minY() + info.locationInWindow.y};
    if (!w->frame().contains(screen))
        return ui::kDragOperationNone;
    _highlightState = true;
    setNeedsDisplay();
    // One item is lit at a time: a drag that came into the menu's window
    // anew never left the item lit before.
    if (ui::View* menu = superview())
        for (const auto& sibling : menu->subviews())
            if (auto* item = dynamic_cast<QVDropMenuView*>(sibling.get()); item && item != this && item->_highlightState) {
                item->_highlightState = false;
                item->setNeedsDisplay();
            }
    // The drag may have ended its watch already: this cancels a close that is pending and starts
    // the watch again.
    owner().keepOpenForDrag();
    if (_dropTarget)
        _dropTarget->dropMenuUpdated(this);
    return ui::kDragOperationLink;
}

ui::DragOperation QVDropMenuView::draggingUpdated(const ui::DraggingInfo&)
{
    // The answer given on entering is kept through the highlight flag, so an item that refused the
    // drag or lost its highlight to a sibling goes on refusing.
    return _highlightState ? ui::kDragOperationLink : ui::kDragOperationNone;
}

void QVDropMenuView::draggingExited(const ui::DraggingInfo& info)
{
    ui::Window* w = window();
    // The inner rectangle of the window, 3 points in from the sides and 8 from
    // the bottom edge: leaving an item inside it only moves the highlight.
    const ui::Size size = w ? w->contentSize() : ui::Size{};
    const ui::Rect inner(3, 0, size.width - 6, size.height - 8);
    // Crossing the 3-point gap between two wells lands here, and the menu stays open. Outside the
    // inner rectangle the whole menu closes instead. The drop target is told before the flag is
    // cleared, so it still finds this item lit.
    if (w && inner.contains(info.locationInWindow)) {
        if (_dropTarget)
            _dropTarget->dropMenuUpdated(this);
        _highlightState = false;
        setNeedsDisplay();
        return;
    }
    _highlightState = false;
    owner().destroyTargetWindow();
}

bool QVDropMenuView::performDragOperation(const ui::DraggingInfo& info)
{
    // The action and the manager are fetched before the window is closed, because closing gives up
    // the window that holds this view; nothing of the view is used afterwards. The result is true
    // before the action has run, so it says nothing about the action's success.
    QVDropMenuAction action = _selector;
    QVDropMenuManager& manager = owner();
    manager.destroyTargetWindow();
    manager.setupDelayedDrop(info.pasteboard, std::move(action));
    return true;
}

void QVDropMenuWindowContentView::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.drawImage(KWImageForResource("M_DropMenu_Background"), bounds());
}

// --- QVDropMenuWindow ----------------------------------------------------------------------------

QVDropMenuWindow::QVDropMenuWindow(ui::Application& app, const ui::Rect& frame)
    : ui::Panel(app, frame, ui::kBorderlessWindowMask)
{
    setFloating(true);
    setBackgroundColor(ContextSpecificAdditions::qvDropMenuBackgroundColor());
}

// --- QVDropMenuManager ---------------------------------------------------------------------------

QVDropMenuManager& QVDropMenuManager::manager()
{
    // Allocated once and never deleted, so the timer callbacks that capture the manager cannot
    // outlive it at program exit.
    static QVDropMenuManager* shared = new QVDropMenuManager();
    return *shared;
}

QVDropMenuManager::QVDropMenuManager() = default;

// The watch, the delayed drop and the delayed close all capture this manager, so each has to be
// cancelled before it goes.
QVDropMenuManager::~QVDropMenuManager()
{
    invalidateDestructionTimer();
    if (haveMainLoop()) {
        rt::MainLoop::main()->cancelPerform(_delayedTimer);
        rt::MainLoop::main()->cancelPerform(_closeTimer);
    }
}

double QVDropMenuManager::nowMicroseconds() const
{
    return haveMainLoop() ? rt::MainLoop::main()->now() * 1e6 : 0.0;
}

void QVDropMenuManager::draggingEntered(ui::Point location, ui::DragOperation operation)
{
    if (operation == ui::kDragOperationNone)
        return;
    double seconds = 0;
    if (_delayPreference)
        seconds = _delayPreference();
    else if (QVPreferenceManager* prefs = QVPreferenceManager::Instance())
        seconds = prefs->getDropPaletteDelay();
    // The delay comes in seconds and is kept in whole microseconds: 0.5 becomes 500000. A value
    // that is not finite counts as 0 and, like a negative one, ends at the minimum. The cap of
    // 4.0e9 keeps the conversion within 32 unsigned bits, whose largest value is 4294967295.
    const double micro = std::isfinite(seconds) ? std::round(seconds * 1e6) : 0.0;
    _dropMenuPaletteDelay = micro > kMinimumDelay ? static_cast<std::uint32_t>(std::min(micro, 4.0e9)) : kMinimumDelay;
    _savedDropPoint = location;
    _startTime = nowMicroseconds();
}

// Tells whether the menu is due. It stays true on further calls with the same location until a
// window exists, so the caller may show the menu on any of them.
bool QVDropMenuManager::draggingUpdated(ui::Point location, ui::DragOperation operation, ui::View* view)
{
    // Done before the operation is looked at, so an open menu closes when the pointer is outside
    // its frame even if the drag currently has no operation.
    if (_dropMenuWindow && view && view->window()) {
        const ui::Rect& wf = view->window()->frame();
        const ui::Point screen{wf.minX() + location.x, wf.minY() + location.y};
        if (!_dropMenuWindow->frame().contains(screen))
            destroyTargetWindow();
    }
    if (operation == ui::kDragOperationNone)
        return false;
    // Resting means exactly the same coordinates as last time. Any movement, however small, stores
    // the new point and starts the wait again.
    if (location.x == _savedDropPoint.x && location.y == _savedDropPoint.y)
        return nowMicroseconds() - _startTime > static_cast<double>(_dropMenuPaletteDelay) && !_dropMenuWindow;
    _savedDropPoint = location;
    _startTime = nowMicroseconds();
    return false;
}

void QVDropMenuManager::draggingExited(ui::Point location, ui::View* view)
{
    if (!_dropMenuWindow)
        return;
    ui::Point screen = location;
    if (view && view->window())
        screen = ui::Point{view->window()->frame().minX() + location.x, view->window()->frame().minY() + location.y};
    // The frame inset by 3 points at the sides and 6 at top and bottom, then
    // raised by 2 points.
    ui::Rect r = _dropMenuWindow->frame().insetBy(3, 6);
    // With y growing downward, a menu from y 100 to 181 gives 106 to 175 after the inset and 104
    // to 173 after the shift. The bottom margin is therefore 8 points, the same as in the item
    // view's draggingExited.
    r = ui::Rect(r.minX(), r.minY() - 2, r.width(), r.height());
    if (!r.contains(screen))
        destroyTargetWindow();
}

// One width serves all wells: that of the widest item, but at least the minimum. A text 60 wide
// needs 74; with an icon 16 wide it needs 60 + 14 + 16 + 7 = 97, where draw starts the text at 30
// and 7 points remain on the right.
double QVDropMenuManager::determineWellWidth(const std::vector<QVDropMenuItem>& items)
{
    double well = kMinimumWellWidth;
    const ui::TextAttributes main = mainTextAttributes();
    const ui::TextAttributes sub = subTextAttributes();
    for (const QVDropMenuItem& item : items) {
        double w = textWidth(item.mainText, main) + kTextPadding;
        if (!item.subText.empty())
            w = std::max(w, textWidth(item.subText, sub) + kTextPadding);
        if (!item.icon.isNull())
            w += item.icon.size().width + kIconGap;
        well = std::max(well, w);
    }
    return well;
}

// The screen is the one that holds the centre of the frame, or the first one if none does. With no
// application or no screens the frame itself comes back, which the caller sees as already fitting,
// so the menu is not moved.
ui::Rect QVDropMenuManager::screenVisibleFrame(const ui::Rect& frame) const
{
    ui::Application* app = ui::Application::shared();
    if (!app)
        return frame;
    const std::vector<ui::Screen> screens = app->backend().screens();
    if (screens.empty())
        return frame;
    const ui::Point centre{frame.minX() + frame.width() / 2, frame.minY() + frame.height() / 2};
    for (const ui::Screen& s : screens)
        if (s.frame.contains(centre))
            return s.visibleFrame;
    return screens.front().visibleFrame;
}

// Does nothing while a menu is open, so the window and target of the open menu stay as they are.
// The items' order is the order of the subviews, and the search for the item to light relies on
// that.
void QVDropMenuManager::showDropMenuWindowWithLocation(ui::Point screenLocation,
                                                       std::shared_ptr<QVDropMenuDropTarget> dropTarget,
                                                       const std::vector<QVDropMenuItem>& items,
                                                       const ui::DraggingInfo* dragInfo)
{
    ui::Application* app = ui::Application::shared();
    if (_dropMenuWindow || !app)
        return;
    const double well = determineWellWidth(items);
    int maxIndent = 0;
    for (const QVDropMenuItem& item : items)
        maxIndent = std::max(maxIndent, item.indent);
    // 42 is the left margin of 21 and the same on the right of the most deeply indented well. For
    // the height, two items give 43 * 2 + 38 = 124: the wells span 16 to 56 and 59 to 99, which
    // leaves 25 below.
    const double width = 42 + well + kIndentStep * maxIndent;
    const double height = kItemPitch * static_cast<double>(items.size()) + 38;
    // Kept until destroyTargetWindow, which tells the target that the menu has closed and lets go
    // of it.
    _dropTarget = std::move(dropTarget);

    // The top-left corner 30 points left of and above the pointer.
    ui::Rect frame(screenLocation.x - 30, screenLocation.y - 30, width, height);
    _dropMenuWindow = std::make_unique<QVDropMenuWindow>(*app, frame);
    auto content = std::make_shared<QVDropMenuWindowContentView>(ui::Rect(0, 0, width, height));
    content->setDropTarget(_dropTarget);
    content->setOwner(this);
    _dropMenuWindow->setContentView(content);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QVDropMenuItem& item = items[i];
        auto view = std::make_shared<QVDropMenuView>(ui::Rect(kItemLeft + kIndentStep * item.indent,
                                                              kItemPitch * static_cast<double>(i) + kItemTop, well,
                                                              kWellHeight));
        view->setOwner(this);
        view->setSelector(item.action);
        view->setDropTarget(_dropTarget);
        view->setMainText(item.mainText);
        view->setSubText(item.subText);
        view->setIcon(item.icon);
        view->setIsDefault(i == 0);
        content->addSubview(view);
    }

    // Kept on the screen: moved left (or right) and up (or down) by what
    // sticks out; then the item under the pointer is the one to highlight.
    std::size_t candidate = 0;
    const ui::Rect visible = screenVisibleFrame(frame);
    // An unmoved menu has the pointer at (30, 30) inside it, within a first well that is not
    // indented, so candidate 0 is right without a search.
    const bool inside = frame.minX() >= visible.minX() && frame.maxX() <= visible.maxX() &&
                        frame.minY() >= visible.minY() && frame.maxY() <= visible.maxY();
    if (!inside) {
        double x = frame.minX(), y = frame.minY();
        // Only one side is corrected on each axis. A menu too wide for the screen is aligned at
        // the right and one too tall at the bottom, with the rest sticking out on the other side.
        if (frame.maxX() > visible.maxX())
            x -= frame.maxX() - visible.maxX();
        else if (frame.minX() < visible.minX())
            x += visible.minX() - frame.minX();
        if (frame.maxY() > visible.maxY())
            y -= frame.maxY() - visible.maxY();
        else if (frame.minY() < visible.minY())
            y += visible.minY() - frame.minY();
        frame = ui::Rect(x, y, width, height);
        _dropMenuWindow->setFrame(frame);
        const ui::Point local{screenLocation.x - frame.minX(), screenLocation.y - frame.minY()};
        // Moving the window changes what lies under the pointer: shifted left by 60, it has the
        // pointer at x 90 instead of 30. If the hit is not one of the items, for example in a gap,
        // the first item stays the candidate.
        if (ui::View* hit = content->hitTest(local)) {
            const auto& subviews = content->subviews();
            for (std::size_t i = 0; i < subviews.size(); ++i)
                if (subviews[i].get() == hit)
                    candidate = i;
        }
    }

    _dropMenuWindow->makeKeyAndOrderFront();
    if (dragInfo && candidate < content->subviews().size()) {
        ui::DraggingInfo info = *dragInfo;
        // The item sees the pointer in its own window.
        if (info.window) {
            const ui::Point screen{info.window->frame().minX() + info.locationInWindow.x,
                                   info.window->frame().minY() + info.locationInWindow.y};
            info.locationInWindow = ui::Point{screen.x - frame.minX(), screen.y - frame.minY()};
        } else {
            info.locationInWindow = ui::Point{screenLocation.x - frame.minX(), screenLocation.y - frame.minY()};
        }
        // The copied info names the menu's window along with the converted location; the item adds
        // that window's origin back to get the screen point, so the two have to change together.
        info.window = _dropMenuWindow.get();
        // Lights the item through the same path as a real drag. The drop target therefore hears
        // dropMenuUpdated from here before the dropMenuEntered below.
        if (auto* item = dynamic_cast<QVDropMenuView*>(content->subviews()[candidate].get()))
            item->draggingEntered(info);
    }
    if (_dropTarget)
        _dropTarget->dropMenuEntered();
    startWatchTimer();
}

// Safe to call repeatedly: a timer that is already held is kept, so there is one watch at a time.
void QVDropMenuManager::startWatchTimer()
{
    if (haveMainLoop() && !_destructionTimer) {
        _destructionTimer = rt::RunLoopTimer::create(kWatchInterval, true,
                                                     [this](rt::RunLoopTimer&) { destroyTargetWindowIfNotDragging(); });
        rt::MainLoop::main()->addTimer(_destructionTimer, rt::kCommonModes);
    }
}

void QVDropMenuManager::keepOpenForDrag()
{
    if (!_dropMenuWindow || !haveMainLoop())
        return;
    // The delayed close is pending when the drag was seen to end less than 0.4 seconds ago. Left
    // in place, it would close the menu under the new drag.
    if (_closeTimer) {
        rt::MainLoop::main()->cancelPerform(_closeTimer);
        _closeTimer = 0;
    }
    startWatchTimer();
}

// May be called with no menu open; then nothing is hidden and no target is told. The watch timer
// is not stopped here: it stops itself at the first tick that finds no drag.
void QVDropMenuManager::destroyTargetWindow()
{
    if (_dropMenuWindow) {
        _dropMenuWindow->orderOut();
        // Released after the current event: an item's handler may be running.
        std::shared_ptr<QVDropMenuWindow> gone(_dropMenuWindow.release());
        if (haveMainLoop())
            rt::MainLoop::main()->post([gone] {});
    }
    // The member is emptied before the target is called, so a target that calls back into this
    // method finds nothing left to close and is not told twice.
    std::shared_ptr<QVDropMenuDropTarget> target = std::move(_dropTarget);
    _dropTarget.reset();
    if (target)
        target->dropMenuExited();
}

ui::Rect QVDropMenuManager::dropMenuWindowFrame() const
{
    return _dropMenuWindow ? _dropMenuWindow->frame() : ui::Rect();
}

// One drop can wait at a time: a second call replaces the action and the pasteboard of the first.
// The pasteboard is kept as a plain pointer, so it has to live until the delay of 0.01 seconds is
// over.
void QVDropMenuManager::setupDelayedDrop(rt::Pasteboard* board, QVDropMenuAction action)
{
    _delayedPasteboard = board;
    _delayedSelector = std::move(action);
    if (!haveMainLoop()) {
        fireDelayedDrop();
        return;
    }
    rt::MainLoop::main()->cancelPerform(_delayedTimer);
    _delayedTimer = rt::MainLoop::main()->performAfter(kDelayedDropDelay, [this] { fireDelayedDrop(); },
                                                       rt::kCommonModes);
}

void QVDropMenuManager::fireDelayedDrop()
{
    // Everything pending is moved out and cleared before the action runs, so an action that sets
    // up another delayed drop does not have it wiped afterwards.
    QVDropMenuAction action = std::move(_delayedSelector);
    rt::Pasteboard* board = _delayedPasteboard;
    _delayedSelector = nullptr;
    _delayedPasteboard = nullptr;
    _delayedTimer = 0;
    if (action)
        action(board);
}

void QVDropMenuManager::destroyTargetWindowIfNotDragging()
{
    // A probe, if set, decides in place of the drag session.
    const bool down = _mouseButtonProbe ? _mouseButtonProbe() : ui::DragSession::current() != nullptr;
    if (down)
        return;
    // Stops the repeating watch first; otherwise each later tick would cancel the close below and
    // start its delay anew, 0.2 seconds into the 0.4, and the menu would never close.
    invalidateDestructionTimer();
    if (!haveMainLoop()) {
        destroyTargetWindow();
        return;
    }
    rt::MainLoop::main()->cancelPerform(_closeTimer);
    _closeTimer = rt::MainLoop::main()->performAfter(kCloseDelay, [this] {
        _closeTimer = 0;
        destroyTargetWindow();
    }, rt::kCommonModes);
}

void QVDropMenuManager::invalidateDestructionTimer()
{
    // Invalidated as well as released, since dropping the manager's reference alone need not stop
    // a timer that was added to the loop. The null pointer then lets startWatchTimer make a new
    // one.
    if (_destructionTimer)
        _destructionTimer->invalidate();
    _destructionTimer.reset();
}

// Connects the drag manager's callbacks to the shared manager. The callbacks look up the manager
// and the current session when they run, and take the helper by value because they outlive this
// function.
void QVDropMenuManager::installAsDragManagerPresenter()
{
    QVDragManager::DropMenuPresenter presenter;
    // Gives the drag's location in its window and, if asked, that window's content view. Without a
    // session the result is the origin and a null view.
    auto sessionPoint = [](ui::View** view) {
        ui::DragSession* session = ui::DragSession::current();
        if (view)
            *view = nullptr;
        if (!session)
            return ui::Point{};
        if (view && session->info().window)
            *view = session->info().window->contentView();
        return session->info().locationInWindow;
    };
    presenter.dragEntered = [sessionPoint](std::uint32_t operation) {
        QVDropMenuManager::manager().draggingEntered(sessionPoint(nullptr), operation);
    };
    presenter.menuIsDue = [sessionPoint] {
        ui::DragSession* session = ui::DragSession::current();
        if (!session)
            return false;
        ui::View* view = nullptr;
        const ui::Point p = sessionPoint(&view);
        // A session whose operation is 0 is passed on as a copy, because draggingUpdated never
        // reports a menu as due for a drag without an operation.
        return QVDropMenuManager::manager().draggingUpdated(p, session->operation() ? session->operation()
                                                                                    : ui::kDragOperationCopy,
                                                            view);
    };
    presenter.show = [](double x, double y, const std::any& redirect, std::size_t count) {
        QVDragManager& drag = QVDragManager::dragManager();
        std::vector<QVDropMenuItem> items(count);
        for (std::size_t i = 0; i < count; ++i) {
            QVDropMenuItem& item = items[i];
            // The drag manager's lists may be shorter than the count; an item past the end of one
            // keeps the default for that part.
            if (i < drag.mainTexts().size())
                item.mainText = drag.mainTexts()[i].toUTF8();
            if (i < drag.subTexts().size())
                item.subText = drag.subTexts()[i].toUTF8();
            if (i < drag.icons().size() && !drag.icons()[i].toUTF8().empty())
                item.icon = KWImageForResource(drag.icons()[i].toUTF8());
            if (i < drag.indents().size())
                item.indent = drag.indents()[i];
            // The action carries only the index and is resolved after the drop, so the drag
            // manager's items have to remain the same until then. The pasteboard it is handed is
            // not used.
            item.action = [i](rt::Pasteboard*) { QVDragManager::dragManager().chooseDropMenuItem(i); };
        }
        ui::DragSession* session = ui::DragSession::current();
        // The menu opens at the drag's location in its window, on the screen
        // (a view that has no screen point to give passes none).
        if (session && session->info().window) {
            const ui::Rect& frame = session->info().window->frame();
            x = frame.minX() + session->info().locationInWindow.x;
            y = frame.minY() + session->info().locationInWindow.y;
        }
        // The view that filled the menu hears of its opening, highlights and closing.
        std::shared_ptr<QVDropMenuDropTarget> target;
        // The pointer form of any_cast gives null instead of throwing when the value is empty or
        // of another type. The caller has to store exactly this shared pointer type; one to a
        // derived class does not match, and the menu then opens without a target.
        if (const auto* held = std::any_cast<std::shared_ptr<QVDropMenuDropTarget>>(&redirect))
            target = *held;
        QVDropMenuManager::manager().showDropMenuWindowWithLocation(ui::Point{x, y}, std::move(target), items,
                                                                    session ? &session->info() : nullptr);
    };
    presenter.dragExited = [sessionPoint] {
        ui::View* view = nullptr;
        const ui::Point p = sessionPoint(&view);
        QVDropMenuManager::manager().draggingExited(p, view);
    };
    QVDragManager::dragManager().setDropMenuPresenter(std::move(presenter));
}
