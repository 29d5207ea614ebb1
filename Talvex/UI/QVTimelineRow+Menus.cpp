// What a right click or a double click on a timeline row offers: the
// keyframes under the pointer, the object's markers, the objects that
// overlap there, or the view's object menu; and the double-click editing of
// keyframes.

#include <Talvex/UI/QVTimelineRow.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimelineMenuBoxes.h>
#include <Talvex/UI/QVTimelineView.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWAudioMath.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelFlags.h>

#include <ui/Menu.h>
#include <ui/Window.h>

#include <cmath>
#include <cstdio>

namespace {

// Gives the time of the last frame inside the range, as the end is exclusive: a start at frame 10
// with 5 frames gives frame 14.
CMTime menuLastFrameOf(const KWTimeRange& r, const CMTime& fd)
{
    return KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(r.start, r.duration), fd);
}

// Both bounds are inclusive because the upper one is the last frame, not the exclusive end.
bool menuSpanHolds(const KWTimeRange& r, const CMTime& t, const CMTime& fd)
{
    return CMTimeCompare(r.start, t) <= 0 && CMTimeCompare(t, menuLastFrameOf(r, fd)) <= 0;
}

/// The nearest object root above the channel that is shown (neither hidden
/// nor an object-root marker), or null.
QVChannelObjectRoot* shownRootAbove(const QVChannelBase* channel)
{
    // The walk starts at the parent, so a channel is not its own owner, and it climbs past hidden
    // or marker roots instead of stopping there.
    for (QVChannelBase* c = channel ? channel->getParent() : nullptr; c; c = c->getParent())
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(c))
            if (!root->testFlag(kQVChannelFlagHidden) && !root->testFlag(kQVChannelFlagObjectRootMarker))
                return root;
    return nullptr;
}

} // namespace

const QVTimelineBar* QVTimelineRow::barForMenu(ui::Point location, ui::Rect* barRect)
{
    const double pps = _timeline->getPixelsPerSecond();
    const ui::Rect rowRect = _timeline->rectOfRow(_row);
    ensureBuilt();
    // Bars are stored back to front, so walking backwards finds the topmost one first.
    for (auto it = _bars.rbegin(); it != _bars.rend(); ++it) {
        // Translucent bars, such as ghosts and the drop bar, can't be the target of a menu.
        if (it->alpha < 1.0f)
            continue;
        // A bar whose locked span lies under the pointer is passed over, and the search goes on to
        // the bars beneath it. Outside the locked span the same bar can still be hit, which
        // matters for full-width keyframe bars.
        bool onLocked = false;
        for (const KWTimeRange& locked : it->lockedRanges) {
            const double x = _timeline->xForTime(locked.start);
            const double x2 = _timeline->xForTime(KW_CMTimeSaferAdd(locked.start, locked.duration));
            const ui::Rect r(x, barRectFrom(*it, rowRect, pps).minY(), x2 - x, barRectFrom(*it, rowRect, pps).height());
            onLocked = onLocked || r.contains(location);
        }
        if (onLocked)
            continue;
        const ui::Rect r = barRectFrom(*it, rowRect, pps);
        if (r.contains(location)) {
            if (barRect)
                *barRect = r;
            // The pointer leads into _bars and lasts until the row is cleared or rebuilt, which is
            // why the callers copy the bar.
            return &*it;
        }
    }
    return nullptr;
}

bool QVTimelineRow::gatherMenuKeyframes(const QVTimelineBar& bar, ui::Point location, QVTimelineKeyframeTimes& keyframes,
                                        std::set<QVChannelObjectRoot*>& roots)
{
    QVChannelObjectRoot* rowRoot = getRoot();
    if (!rowRoot || !bar.keyframes)
        return false;
    const CMTime fd = frameDuration();
    const CMTime spp = _timeline->getSecondsPerPixel();
    // The pointer catches keys within 10.5 points on either side, the same reach that
    // checkMouseForKeyframes uses.
    const CMTime start = CMTimeMultiplyByFloat64(spp, location.x - 10.5);
    const CMTime end = CMTimeMultiplyByFloat64(spp, location.x + 10.5);
    const KWTimeRange span(start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(end, start), fd), fd));
    // At one frame per point and x = 100, the span starts at frame 89.5 and lasts 21 frames, so
    // the last key time accepted is 109.5.
    const CMTime last = menuLastFrameOf(span, fd);
    std::optional<CMTime> first, final;
    // The map is ordered by time, so the first pass sets the earliest hit and the final pass
    // leaves the latest.
    for (auto it = bar.keyframes->lower_bound(span.start); it != bar.keyframes->end() && CMTimeCompare(it->first, last) <= 0;
         ++it) {
        if (!first)
            first = it->first;
        final = it->first;
    }
    if (!first)
        return false;
    // The extra frame keeps the last key inside the range; a single hit key gives a range of one
    // frame.
    const KWTimeRange range(*first, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(*final, *first), fd));
    // A bar that resolves to one object uses that object alone. Otherwise the keys come from the
    // row root and its selected descendants that touch the range, while roots receives them
    // without the range limit, for the command that deletes all keys.
    if (QVChannelObjectRoot* barRoot = rootOfObject(bar.objectID)) {
        _timeline->getAllKeyframes(&keyframes, barRoot, &range, false);
        roots.insert(barRoot);
    } else {
        std::set<QVChannelObjectRoot*> touching;
        findRootsFrom(rowRoot, &range, true, touching, true);
        for (QVChannelObjectRoot* root : touching)
            _timeline->getAllKeyframes(&keyframes, root, &range, false);
        roots.clear();
        findRootsFrom(rowRoot, nullptr, true, roots, true);
    }
    return true;
}

void QVTimelineRow::addKeyframeItems(ui::Menu& menu, const QVTimelineBar& bar, const QVTimelineKeyframeTimes& keyframes,
                                     const ui::Event& event)
{
    const QVChannelObjectRoot* barRoot = rootOfObject(bar.objectID);
    // The event's location is relative to the window, so the window's origin is added to get a
    // screen position. Without a window it stays as it is.
    ui::Point screen = event.locationInWindow;
    if (ui::Window* w = _timeline->window())
        screen = ui::Point{w->frame().minX() + screen.x, w->frame().minY() + screen.y};
    const std::string format = QVLocalizedUTF8("Timeline Keyframe Menu Item");
    for (const auto& [key, time] : keyframes) {
        CMTime local = kCMTimeZero;
        double value = 0;
        // A key that its channel can no longer supply is skipped, so the menu may hold fewer items
        // than the map.
        if (!key.channel || !key.channel->getKeyframe(key.keyframe, local, value))
            continue;
        // Decibel channels store an amplitude, shown as whole decibels; other values are
        // multiplied by their display scale.
        if (dynamic_cast<const QVChannelDecibel*>(key.channel))
            value = std::round(KW_UIAmplitudeToDecibels(value));
        else
            value *= key.channel->getDisplayScale();
        std::string label = key.channel->getFullDisplayName().toUTF8();
        // The owner's name goes in front just when the key belongs to another shown root than the
        // bar's, giving a label such as "Circle.Opacity".
        if (const QVChannelObjectRoot* owner = shownRootAbove(key.channel); owner && owner != barRoot)
            label = owner->getName().toUTF8() + "." + label;
        char title[512];
        // The localized format must take a string and then a double, in that order. Titles longer
        // than 511 bytes are cut.
        std::snprintf(title, sizeof title, format.c_str(), label.c_str(), value);
        auto box = std::make_shared<QVTimelineKeyframesDragWrapper>(key, screen);
        ui::MenuItem& item = menu.addItem(title, "menuKeyframeSelected:");
        item.setTarget(_timeline);
        // The item holds a bare pointer, so the box is handed to the view to keep it alive. It is
        // stored as the base type because readers cast it back to that type first.
        item.setRepresentedObject(static_cast<QVTimelineMenuBox*>(box.get()));
        _timeline->keepMenuBox(std::move(box));
    }
}

std::shared_ptr<ui::Menu> QVTimelineRow::menuForEventKeyframes(const ui::Event& event, const QVTimelineBar& bar,
                                                               ui::Point location)
{
    if (!getRoot())
        return nullptr;
    auto keyframes = std::make_unique<QVTimelineKeyframeTimes>();
    auto roots = std::make_unique<std::set<QVChannelObjectRoot*>>();
    // Null here lets menuForEvent go on to the marker, overlap or object menu.
    if (!gatherMenuKeyframes(bar, location, *keyframes, *roots) || keyframes->empty())
        return nullptr;
    auto menu = std::make_shared<ui::Menu>("Keyframes");
    addKeyframeItems(*menu, bar, *keyframes, event);
    menu->addItem(ui::MenuItem::separator());
    // The map is moved into its box here, so the key items must already have been made from it.
    auto mapBox = std::make_shared<QVTimelineKeyframesDragMapWrapper>(std::move(keyframes));
    auto rootsBox = std::make_shared<QVTimelineRootSetWrapper>(std::move(roots));
    const auto add = [&](const char* key, const char* command, QVTimelineMenuBox* box) {
        ui::MenuItem& item = menu->addItem(QVLocalizedUTF8(key), command);
        item.setTarget(_timeline);
        item.setRepresentedObject(box);
    };
    add("Timeline Keyframe Menu Show", "menuKeyframeShow:", mapBox.get());
    menu->addItem(ui::MenuItem::separator());
    add("Timeline Keyframe Menu Delete", "menuKeyframeDelete:", mapBox.get());
    add("Timeline Keyframe Menu Delete All", "menuKeyframeDeleteAll:", rootsBox.get());
    // The boxes are given away last, because the items above still needed their pointers and a
    // moved-from pointer would be null.
    _timeline->keepMenuBox(std::move(mapBox));
    _timeline->keepMenuBox(std::move(rootsBox));
    return menu;
}

std::shared_ptr<ui::Menu> QVTimelineRow::menuForEventOverlaps(const ui::Event& /*event*/, ui::Point location)
{
    QVChannelObjectRoot* rowRoot = getRoot();
    ensureBuilt();
    if (!rowRoot || !_overlaps || _overlaps->empty())
        return nullptr;
    const CMTime fd = frameDuration();
    const CMTime t = _timeline->timeForX(location.x);
    for (const QVTimelineOverlap& region : *_overlaps) {
        // The first region that holds the pointer's frame decides. The menu then lists the shown
        // children present at that frame.
        if (!menuSpanHolds(region.range, t, fd))
            continue;
        auto menu = std::make_shared<ui::Menu>("Objects");
        for (QVChannelBase* child : rowRoot->getChildren()) {
            QVChannelObjectRoot* shown = _timeline->rootFilter(child);
            if (!shown || !menuSpanHolds(shown->getTimeExtent(), t, fd))
                continue;
            auto box = std::make_shared<QVTimelineRootWrapper>(shown);
            ui::MenuItem& item = menu->addItem(shown->getName().toUTF8(), "menuObjectSelected:");
            item.setTarget(_timeline);
            item.setRepresentedObject(static_cast<QVTimelineMenuBox*>(box.get()));
            _timeline->keepMenuBox(std::move(box));
        }
        return menu;
    }
    return nullptr;
}

std::shared_ptr<ui::Menu> QVTimelineRow::menuForEvent(const ui::Event& event, ui::Point location)
{
    // The menus are tried in a fixed order: keyframes, markers, overlapping objects, then the
    // view's object menu.
    QVChannelObjectRoot* rowRoot = getRoot();
    if (!rowRoot)
        return nullptr;
    ui::Rect barRect;
    const QVTimelineBar* found = barForMenu(location, &barRect);
    if (!found)
        return nullptr;
    // A copy, so the bar stays usable if _bars is cleared or rebuilt by something called below.
    const QVTimelineBar bar = *found;
    if (bar.keyframes)
        if (std::shared_ptr<ui::Menu> menu = menuForEventKeyframes(event, bar, location))
            return menu;
    if (QVChannelObjectRoot* barRoot = rootOfObject(bar.objectID); barRoot && barRoot->getTimeMarkers()) {
        if (ui::Menu* menu = _timeline->menuForEvent(event, barRoot->getTimeMarkers(), barRoot->getTimeOffset(), location,
                                                     markerRectFromBarRect(barRect), false)) {
            // Records which object and bar the marker belongs to before the menu's commands can
            // run.
            _timeline->setDragMarker(barRoot, barRect);
            for (const std::shared_ptr<ui::MenuItem>& item : menu->items())
                if (!item->isSeparator())
                    item->setTarget(_timeline);
            // The marker menus belong to the view: shown without being owned here.
            return std::shared_ptr<ui::Menu>(std::shared_ptr<ui::Menu>(), menu);
        }
    }
    // A group bar stands for the row's whole root, so a click on it goes straight to the object
    // menu.
    if (bar.kind != kQVTimelineBarKindGroup)
        if (std::shared_ptr<ui::Menu> menu = menuForEventOverlaps(event, location))
            return menu;
    // The object menu acts on the selection, so an unselected row is selected first. A row that is
    // already selected is left alone, which keeps a multiple selection intact.
    if (!_timeline->isRootSelected(rowRoot) && !_timeline->isRootRangeSelected(rowRoot)) {
        _timeline->selectRoot(rowRoot, false);
        _timeline->notifyOthersOfSelectionChange();
    }
    if (QVProjectWindowController* controller = QVProjectWindowController::controllerOfWindow(_timeline->window()))
        if (QVDocumentKeyResponder* responder = controller->keyResponder(); responder && _timeline->getObjectBlendMenu())
            responder->blendMenuNeedsUpdate(*_timeline->getObjectBlendMenu());
    if (!_timeline->getObjectMenu())
        return nullptr;
    ui::Menu* objectMenu = _timeline->getObjectMenu();
    // This shared pointer has an empty owner: it points at the view's menu but will not delete it.
    return std::shared_ptr<ui::Menu>(std::shared_ptr<ui::Menu>(), objectMenu);
}

void QVTimelineRow::modifySelectedKeyframes(const ui::Event& event, ui::Point location)
{
    if (!getRoot())
        return;
    const QVTimelineBar* found = barForMenu(location, nullptr);
    if (!found || !found->keyframes)
        return;
    const QVTimelineBar bar = *found;
    QVTimelineKeyframeTimes keyframes;
    std::set<QVChannelObjectRoot*> roots;
    if (!gatherMenuKeyframes(bar, location, keyframes, roots) || keyframes.empty())
        return;
    // A single key is edited at once. The temporary menu just serves to make the key's box, which
    // outlives it because the view keeps the box.
    if (keyframes.size() == 1) {
        ui::Menu menu;
        addKeyframeItems(menu, bar, keyframes, event);
        if (!menu.items().empty())
            _timeline->modifyKeyframe(static_cast<QVTimelineKeyframesDragWrapper*>(
                static_cast<QVTimelineMenuBox*>(menu.items().front()->representedObject())));
        return;
    }
    // With several keys under the pointer the user picks one from a menu.
    auto menu = std::make_shared<ui::Menu>("Keyframes");
    addKeyframeItems(*menu, bar, keyframes, event);
    _timeline->presentMenu(menu, event);
}
