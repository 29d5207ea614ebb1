/*
 * Switches the canvas module's current tool and keeps the two segmented controls of its tool bar
 * in step with it. A press or menu choice is resolved to a segment object, whose action makes a
 * tool or picks an onscreen-control class and state for the edit tool. updateToolbarState goes the
 * other way: from the current tool, class and state it finds the segment to select, then enables
 * entries by what the selection offers. Menu and segment tags carry an index into an item's
 * objects, which ties both directions together. The rest answers which tools can be used and
 * passes on the add-layer buttons.
 */
#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <widgetry/WGSegmentedControl.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVDocumentKeyResponder.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVToolbarSegmentedControl.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVUIComponents.h>

#include <Contourkit/QVShape.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/MainLoop.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <algorithm>
#include <map>


// The order matters: the old tool is ended and its timer stopped before it is replaced, and the
// new tool has begun before its timer starts and the document is told.
void QVCanvasModule::setCurrentTool(std::shared_ptr<QVTool> tool, QVChannelBase*, bool notify)
{
    // A null tool is ignored, so a current tool, once set, is not replaced by nothing.
    if (!tool)
        return;
    // Without an active viewer the document is null, and the tools are ended and begun with that
    // null.
    QVDocument* document = _activeView ? _activeView->getDocument() : nullptr;
    // The notify flag covers two things: ending the previous tool here and posting to the document
    // below. Without it the old tool is replaced with no end call.
    if (notify && _pCurrentTool)
        _pCurrentTool->endWithDocument(document);
    // startToolTimer returns early while a timer exists, so a timer left running would keep the
    // old tool's interval.
    stopToolTimer();
    _pCurrentTool = std::move(tool);
    _pCurrentTool->beginWithDocument(document);
    if (_pCurrentTool->getRefreshInterval() > 0.0)
        startToolTimer();
    // Every viewer is told, not just the active one, as the pointer may be over any pane when the
    // tool changes.
    for (QVGLViewer* viewer : viewers())
        viewer->invalidateCursorRects();
    if (notify && document)
        document->postNotification(0x40);
}

// False means that nothing changed: there was no active viewer, no component with that class ID,
// or the viewer made no tool. In each case the current tool stays.
bool QVCanvasModule::setCurrentToolID(const KWUUID& classID, QVChannelBase* channel, bool notify)
{
    if (!_activeView)
        return false;
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(classID);
    if (!component)
        return false;
    std::shared_ptr<QVTool> tool = _activeView->makeTool(component, channel);
    if (!tool)
        return false;
    setCurrentTool(std::move(tool), channel, notify);
    return true;
}

void QVCanvasModule::startToolTimer()
{
    // At most one timer exists at a time. A new interval needs stopToolTimer first.
    if (_pToolTimer || !_pCurrentTool)
        return;
    const double interval = _pCurrentTool->getRefreshInterval();
    rt::MainLoop* loop = rt::MainLoop::main();
    // Written as a negated comparison, the test also turns away NaN along with zero and negative
    // intervals.
    if (!loop || !(interval > 0.0))
        return;
    // The callback captures the module, so the timer must be stopped before the module goes away.
    // It looks up the active viewer on each firing and so follows a change of pane.
    _pToolTimer = rt::RunLoopTimer::create(interval, true, [this](rt::RunLoopTimer&) {
        if (_activeView)
            _activeView->postRedisplay(false);
    });
    loop->addTimer(_pToolTimer, rt::kDefaultMode);
}

void QVCanvasModule::stopToolTimer()
{
    // The loop was handed the timer too, so giving up the module's pointer alone need not stop it.
    // It is invalidated first.
    if (_pToolTimer)
        _pToolTimer->invalidate();
    _pToolTimer.reset();
}

// ---------------------------------------------------------------------------
// The canvas tool bar

namespace {

// Index 0 is the view control and anything else the shape control. _toolMenuEntries uses the same
// numbering.
const std::vector<QVToolbarSegmentItem>& listOf(int which)
{
    return which == 0 ? qv_viewSegmentObjects() : qv_shapeSegmentObjects();
}

const KWUUID& editToolID()
{
    // The ID is looked up on the first call and kept for the life of the process.
    static const KWUUID id = QVToolClassID("QVEditTool");
    return id;
}

/// The edit mode of an onscreen-control class (0 when the class is none of
/// the tool bar's; 8 then stands for "another control").
std::int64_t modeOfOSCClass(const KWUUID& osc)
{
    // No class at all counts as mode 1, so an edit state without a chosen control selects that
    // entry.
    if (osc.isNull())
        return 1;
    // The table is searched first, and the first object naming the class gives the mode.
    for (const QVToolbarSegmentItem& item : qv_viewSegmentObjects())
        for (const QVToolbarSegmentObject& o : item.objects)
            if (!o.oscComponent.empty() && QVOSCComponentClassID(o.oscComponent) == osc)
                return o.mode;
    // Both shape classes share mode 10, because that one entry stands for either, depending on the
    // selected shape.
    if (osc == QVOSCComponentClassID("QVSuperEllipseOSC_UIComponent") ||
        osc == QVOSCComponentClassID("QVRectangleOSC_UIComponent"))
        return 10;
    return 8;
}

/// Whether a class is one of the ten the edit modes name.
bool isNamedEditClass(const KWUUID& osc)
{
    static const char* kNamed[] = {"QVTransformOSC_UIComponent", "QVPivotOSC_UIComponent",
                                   "QVDropShadowOSC_UIComponent", "QVDistortOSC_UIComponent",
                                   "QVCropOSC_UIComponent", "QVRotoshapeOnscreenControl_UIComponent",
                                   "TXGlyphOSC_UIComponent", "QVTransform3DOSC_UIComponent",
                                   "QVSuperEllipseOSC_UIComponent", "QVRectangleOSC_UIComponent"};
    // A name whose ID is null is skipped. Otherwise a null class passed in would match it and
    // count as named.
    for (const char* name : kNamed)
        if (!QVOSCComponentClassID(name).isNull() && QVOSCComponentClassID(name) == osc)
            return true;
    return false;
}

/// The enumeration channel with id below folder, depth first.
QVChannelEnum* findEnum(QVChannelFolder* folder, std::uint32_t id, int depth = 0)
{
    // A child that is not a folder arrives here as null from the cast and ends that branch. The
    // depth limit bounds the recursion: the starting folder is 0 and folders down to 16 are
    // searched.
    if (!folder || depth > 16)
        return nullptr;
    for (std::size_t i = 0; i < folder->getNumberOfChildren(); ++i) {
        QVChannelBase* child = folder->getChild(i);
        // Both the type and the ID must match. A folder or another channel with the same ID does
        // not end the search.
        if (auto* e = dynamic_cast<QVChannelEnum*>(child); e && child->getID() == id)
            return e;
        if (QVChannelEnum* found = findEnum(dynamic_cast<QVChannelFolder*>(child), id, depth + 1))
            return found;
    }
    return nullptr;
}

/// The shape type of the first selected shape (−1 without one).
int firstSelectedShapeType(QVScene* scene)
{
    if (!scene)
        return -1;
    // Selected objects that are not shapes are passed over, and the first shape decides even if
    // others of another type are selected.
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (auto* shape = dynamic_cast<QVRotoshape*>(static_cast<QVObjectManipulator*>(*it))) {
            // The root channel is searched before the object folder, so the type is found in
            // either place.
            QVChannelEnum* type = findEnum(shape->getRootChannel(), QVShape::kShapeTypeID);
            if (!type)
                type = findEnum(&shape->getObjectFolder(), QVShape::kShapeTypeID);
            // A shape without a type channel gives 0, which keeps it apart from the -1 for no
            // shape. The value is read at time zero, whatever the current time.
            return type ? type->getValueAsInt(kCMTimeZero) : 0;
        }
    return -1;
}

} // namespace

// This may run again at any time. The remembered menu entries are emptied first, as the menus are
// made anew.
void QVCanvasModule::buildToolControls()
{
    _toolMenuEntries.assign(2, {});
    // A rebuild (the viewers made again) keeps the controls where they are
    // shown: only their segments are made again.
    if (!_viewSegmentedControl)
        _viewSegmentedControl = std::make_shared<QVToolbarSegmentedControl>(0);
    if (!_shapeSegmentedControl)
        _shapeSegmentedControl = std::make_shared<QVToolbarSegmentedControl>(0);
    for (QVToolbarSegmentedControl* c : {_viewSegmentedControl.get(), _shapeSegmentedControl.get()}) {
        c->setSegmentCount(0);
        c->setBordered(false);
    }
    qv_buildUpCanvasSegmentedControl(*_viewSegmentedControl, qv_viewSegmentObjects());
    qv_buildUpToolbarSegmentedControl(*_shapeSegmentedControl, qv_shapeSegmentObjects());
    // The widths are added up after the builders ran, since they set them. The origin of the frame
    // is kept, so a rebuilt control stays in place.
    for (QVToolbarSegmentedControl* c : {_viewSegmentedControl.get(), _shapeSegmentedControl.get()}) {
        double width = 0;
        for (int i = 0; i < c->segmentCount(); ++i)
            width += c->widthForSegment(i);
        c->setFrame(ui::Rect(c->frame().minX(), c->frame().minY(), width, kToolSegmentHeight));
        c->setNeedsDisplay();
    }
}

void QVCanvasModule::qv_buildUpCanvasSegmentedControl(QVToolbarSegmentedControl& control,
                                                      const std::vector<QVToolbarSegmentItem>& items)
{
    control.setTrackingMode(WGSegmentedControl::kSelectOne);
    // The count must be set before the shared builder runs, because that one fills no more
    // segments than the control has.
    control.setSegmentCount(static_cast<int>(items.size()));
    qv_buildUpSegmentedControl(control, items);
}

void QVCanvasModule::qv_buildUpToolbarSegmentedControl(QVToolbarSegmentedControl& control,
                                                       const std::vector<QVToolbarSegmentItem>& items)
{
    control.setTrackingMode(WGSegmentedControl::kSelectOne);
    control.setSegmentCount(static_cast<int>(items.size()));
    qv_buildUpSegmentedControl(control, items);
}

// The tool returned is a fresh one and does not become current: the callers here just read its
// name or tooltip. It is null without an active viewer or for an unknown tool ID.
std::shared_ptr<QVTool> QVCanvasModule::toolForSegmentObject(const QVToolbarSegmentObject& object) const
{
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(object.toolID);
    return component && _activeView ? _activeView->makeTool(component, nullptr) : nullptr;
}

void QVCanvasModule::qv_buildUpSegmentedControl(QVToolbarSegmentedControl& control,
                                                const std::vector<QVToolbarSegmentItem>& items)
{
    // The action holds the control by plain pointer. A shared pointer inside the control's own
    // action would keep the control alive through itself.
    QVToolbarSegmentedControl* raw = &control;
    // A double click on a segment goes to the current tool instead.
    control.setAction([this, raw](WGSegmentedControl&) {
        const ui::Window* window = raw->window();
        const ui::Event* event = window ? window->currentEvent() : nullptr;
        qv_segmentedControlPressed(raw, nullptr, event && event->clickCount >= 2);
    });
    // The control is told by its address, so it must be one of the module's two. Anything but the
    // view control is filed under the shape list.
    const std::size_t which = &control == _viewSegmentedControl.get() ? 0 : 1;
    if (_toolMenuEntries.size() < 2)
        _toolMenuEntries.assign(2, {});
    _toolMenuEntries[which].assign(items.size(), {});
    for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(control.segmentCount()); ++i) {
        const QVToolbarSegmentItem& item = items[i];
        const int segment = static_cast<int>(i);
        // An item without objects is left blank, as the code below needs its first object for the
        // picture.
        if (item.objects.empty())
            continue;
        // A segment with a menu is wider by its menu zone at the right.
        control.segment(segment).width =
            item.isMenu ? kToolSegmentWidth + QVToolbarSegmentedControl::kMenuZoneWidth - 6 : kToolSegmentWidth;
        if (item.isMenu) {
            auto menu = std::make_shared<ui::Menu>();
            // Choosing an entry chooses its tool, as a click on the segment
            // showing it would.
            menu->setChooseHandler([this](ui::Menu&, ui::MenuItem* entry) {
                if (entry)
                    qv_segmentedControlPressed(nullptr, entry, false);
            });
            for (std::size_t k = 0; k < item.objects.size(); ++k) {
                const QVToolbarSegmentObject& o = item.objects[k];
                std::string title;
                // A label in the table wins and needs no tool. Without one a tool has to be made
                // to ask its name, which requires an active viewer.
                if (!o.label.empty()) {
                    title = QVLocalizedString(KWString(o.label)).toUTF8();
                } else if (std::shared_ptr<QVTool> t = toolForSegmentObject(o)) {
                    title = t->getName();
                } else {
                    continue; // not registered or not made: dropped
                }
                auto entry = std::make_shared<ui::MenuItem>(title, "qv_segmentedControlPressed:");
                // The entry points straight at the table's object, so the table must outlive the
                // menu. The cast just satisfies the setter, and the object is read back as const.
                entry->setRepresentedObject(const_cast<QVToolbarSegmentObject*>(&o));
                // The tag is the index in the item's objects and not the place in the menu. If the
                // second of three is dropped, the remaining tags are 0 and 2.
                entry->setTag(static_cast<long>(k));
                entry->setImageName(createToolGlyph(o.toolPickerGlyph));
                menu->addItem(entry);
                _toolMenuEntries[which][i].push_back(k);
            }
            control.setMenu(menu, segment);
            control.segment(segment).showsMenuIndicator = true;
        }
        // A menu segment starts out showing its first object, until a choice or updateToolbarState
        // puts another there.
        qv_setupSegmentedControl(control, segment, item.objects.front());
    }
}

// Shows one object on a segment, by picture and tooltip. It neither selects the segment nor sets
// its tag, which the callers do themselves.
void QVCanvasModule::qv_setupSegmentedControl(QVToolbarSegmentedControl& control, int segment,
                                              const QVToolbarSegmentObject& object)
{
    if (segment < 0 || segment >= control.segmentCount())
        return;
    WGSegmentedControl::Segment& shown = control.segment(segment);
    shown.imageName = createToolGlyph(object.toolPickerGlyph);
    shown.image = toolGlyphImage(object.toolPickerGlyph);
    control.setNeedsDisplay();
    // The object's own tooltip comes first, then the tool's. With neither it is cleared, so that
    // the tooltip of the object shown before does not stay.
    if (!object.toolTip.empty())
        control.segment(segment).toolTip = QVLocalizedString(KWString(object.toolTip)).toUTF8();
    else if (std::shared_ptr<QVTool> t = toolForSegmentObject(object))
        control.segment(segment).toolTip = t->getTooltip();
    else
        control.segment(segment).toolTip.clear();
}

const ui::Image& QVCanvasModule::toolGlyphImage(std::uint64_t glyph)
{
    // Each image read once per process.
    static std::map<std::uint64_t, ui::Image> images;
    auto found = images.find(glyph);
    if (found == images.end())
        found = images.emplace(glyph, KWImageForResource(createToolGlyph(glyph))).first;
    // A map does not move its elements when others are added, so the reference stays valid after
    // later calls.
    return found->second;
}

QVToolbarSegmentedControl* QVCanvasModule::qv_segmentedControlHostingMenu(const ui::Menu* menu) const
{
    for (QVToolbarSegmentedControl* c : {_viewSegmentedControl.get(), _shapeSegmentedControl.get()})
        if (c && c->segmentWithMenu(menu) >= 0)
            return c;
    return nullptr;
}

ui::MenuItem* QVCanvasModule::menuItemForSegment(QVToolbarSegmentedControl* control, int segment,
                                                 std::size_t entry) const
{
    ui::Menu* menu = control ? control->menuForSegment(segment) : nullptr;
    // The entry is found by tag, not by position, because dropped entries shift the positions.
    return menu ? menu->itemWithTag(static_cast<long>(entry)) : nullptr;
}

// Three ways in: a menu item, a pressed control, or neither. The first two find the chosen object,
// the other control is deselected, and then the object's action runs. With neither, both controls
// are deselected and nothing is chosen.
void QVCanvasModule::qv_segmentedControlPressed(QVToolbarSegmentedControl* control, ui::MenuItem* menuItem,
                                             bool doubleClick)
{
    const QVToolbarSegmentObject* chosen = nullptr;
    QVToolbarSegmentedControl* host = control;
    if (menuItem) {
        // The menu holding the item, and the control whose segment shows it.
        const ui::Menu* menu = nullptr;
        // The item is found by comparing pointers through the menus of both controls, since the
        // menu's handler passes no control.
        for (QVToolbarSegmentedControl* c : {_viewSegmentedControl.get(), _shapeSegmentedControl.get()})
            if (c)
                for (int i = 0; i < c->segmentCount() && !menu; ++i)
                    if (ui::Menu* m = c->menuForSegment(i))
                        for (const auto& it : m->items())
                            if (it.get() == menuItem)
                                menu = m;
        host = qv_segmentedControlHostingMenu(menu);
        if (!host)
            return;
        const int segment = host->segmentWithMenu(menu);
        chosen = static_cast<const QVToolbarSegmentObject*>(menuItem->representedObject());
        // The segment takes over the look of the chosen entry, so the tool bar shows what was
        // picked from the menu.
        qv_setupSegmentedControl(*host, segment, *chosen);
        host->setSelected(true, segment);
        // Remembering the index lets a later plain press on this segment choose the same entry
        // again.
        host->segment(segment).tag = static_cast<int>(menuItem->tag());
    } else if (control) {
        const int segment = control->selectedSegment();
        const std::vector<QVToolbarSegmentItem>& items = listOf(control == _viewSegmentedControl.get() ? 0 : 1);
        // With no segment selected, or one beyond the table, the press is dropped before the other
        // control is touched.
        if (segment < 0 || segment >= static_cast<int>(items.size()))
            return;
        const QVToolbarSegmentItem& item = items[static_cast<std::size_t>(segment)];
        // A plain press on a menu segment means the entry it shows, which is the one its tag
        // names. If that entry is not in the menu, nothing happens.
        if (item.isMenu) {
            ui::MenuItem* entry = menuItemForSegment(control, segment,
                                                     static_cast<std::size_t>(control->segment(segment).tag));
            if (!entry)
                return;
            chosen = static_cast<const QVToolbarSegmentObject*>(entry->representedObject());
        } else {
            chosen = &item.objects.front();
        }
    }
    // The other control loses its selection (both when neither was pressed).
    for (QVToolbarSegmentedControl* c : {_viewSegmentedControl.get(), _shapeSegmentedControl.get()})
        if (c && c != host)
            c->deselectSelectedSegment();
    if (!chosen)
        return;
    // Returning before the switch keeps the current tool as it is, where running the action would
    // end it and begin a new one. Such a click is not logged as a use either.
    if (doubleClick) {
        if (_pCurrentTool)
            _pCurrentTool->iconDoubleClick();
        return;
    }
    switch (chosen->action) {
    case QVToolbarSegmentObject::Action::setEditTool: qv_setEditToolWithSegmentObject(*chosen); break;
    case QVToolbarSegmentObject::Action::setTool: qv_setToolWithSegmentObject(*chosen); break;
    case QVToolbarSegmentObject::Action::setShapeOrMaskTool: qv_setShapeOrMaskToolWithSegmentObject(*chosen); break;
    }
    QVMsgTracerLogUIUsage(chosen->messageTracerLabel.c_str(), "Toolbar", "");
}

void QVCanvasModule::qv_setEditToolWithSegmentObject(const QVToolbarSegmentObject& object)
{
    // An edit tool already current is kept, so changing the kind of control does not end and
    // restart it.
    if (!_pCurrentTool || _pCurrentTool->getClassID() != editToolID())
        setCurrentToolID(editToolID(), nullptr, true);
    // Bit 4 marks that the chosen class counts. updateToolbarState looks at the class just when
    // this bit is set and otherwise wants mode 8.
    std::uint32_t state = _OSCState | 4;
    KWUUID osc;
    const std::int64_t m = object.mode;
    // These modes name their class in the object itself, so no selection is needed.
    if ((m >= 1 && m <= 7) || m == 9) {
        osc = QVOSCComponentClassID(object.oscComponent);
    } else if (m == 10) {
        // The shape entry follows the first selected shape: a rectangle gets the rectangle
        // control, any other type the super ellipse one. Without a shape the class stays null.
        const int type = firstSelectedShapeType(scene());
        if (type >= 0)
            osc = QVOSCComponentClassID(type == QVRotoshape::kShapeTypeRectangle ? "QVRectangleOSC_UIComponent"
                                                                                 : "QVSuperEllipseOSC_UIComponent");
    } else if (m == 8) {
        // With bit 2 set, the state drops bit 4 and no class is chosen: 6 becomes 2. The tool bar
        // then shows mode 8 for it.
        if (_OSCState & 2) {
            state = _OSCState & ~4u;
        } else if (_activeView) {
            std::vector<QVOnScreenControlComponent*> common;
            _activeView->commonOnScreenControls(common);
            if (!common.empty() &&
                common.front()->getClassID() == QVOSCComponentClassID("QVFxGeneratorOnscreenControl_UIComponent"))
                osc = common.front()->getClassID();
            else
                for (QVOnScreenControlComponent* c : common)
                    if (!isNamedEditClass(c->getClassID())) {
                        osc = c->getClassID();
                        break;
                    }
        }
    }
    // Class and state are both set before the document is told, so its observers find the two in
    // agreement.
    setCurrentOSCClass(osc);
    setOSCState(state);
    if (QVDocument* document = _activeView ? _activeView->getDocument() : nullptr)
        document->postNotification(0x40);
}

void QVCanvasModule::qv_setToolWithSegmentObject(const QVToolbarSegmentObject& object)
{
    setCurrentToolID(object.toolID, nullptr, true);
    // The viewer is made first responder for this tool, so that key presses go to it and not to
    // the tool bar or another view.
    if (object.toolID == QVToolClassID("QVWalkCameraTool") && _activeView)
        if (ui::Window* w = _activeView->window())
            w->makeFirstResponder(_activeView.get());
}

void QVCanvasModule::qv_setShapeOrMaskToolWithSegmentObject(const QVToolbarSegmentObject& object)
{
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(object.toolID);
    if (!component || !_activeView)
        return;
    // If the viewer makes no tool, the current one stays and nothing is posted.
    if (std::shared_ptr<QVTool> tool = _activeView->makeTool(component, nullptr)) {
        setCurrentTool(std::move(tool), nullptr, true);
        if (QVDocument* document = _activeView->getDocument())
            document->postNotification(0x40);
    }
}

// First the segment for the current tool is selected, then the entries are enabled by selection,
// scene and camera. The indices used below depend on the order of the segment tables.
void QVCanvasModule::updateToolbarState()
{
    if (!_pCurrentTool)
        return;
    // The controls are built on first need, so the code below uses both without testing them.
    if (!_viewSegmentedControl || !_shapeSegmentedControl)
        buildToolControls();
    const KWUUID toolID = _pCurrentTool->getClassID();
    // The mode wanted.
    std::int64_t wanted = 0;
    // Any tool but the edit tool is looked up with mode 0. For the edit tool the class gives the
    // mode if bit 4 is set, otherwise it is 8.
    if (toolID == editToolID())
        wanted = (_OSCState & 4) ? modeOfOSCClass(_pCurrentOSCClass) : 8;
    // 2, 3. Find its segment object and show it.
    for (QVToolbarSegmentedControl* c : {_viewSegmentedControl.get(), _shapeSegmentedControl.get()})
        c->deselectSelectedSegment();
    bool found = false;
    // The view control is searched before the shape control and the first match ends all loops.
    // Without a match neither control has a selection.
    for (int which = 0; which < 2 && !found; ++which) {
        QVToolbarSegmentedControl* c = which == 0 ? _viewSegmentedControl.get() : _shapeSegmentedControl.get();
        const std::vector<QVToolbarSegmentItem>& items = listOf(which);
        for (std::size_t i = 0; i < items.size() && !found; ++i)
            for (std::size_t k = 0; k < items[i].objects.size() && !found; ++k) {
                const QVToolbarSegmentObject& o = items[i].objects[k];
                // The tool alone does not settle it: the edit entries share one tool ID and differ
                // by mode.
                if (o.toolID != toolID || o.mode != wanted)
                    continue;
                found = true;
                const int segment = static_cast<int>(i);
                // A menu segment must show the matching entry and carry its index, so that a later
                // press picks the same one.
                if (items[i].isMenu) {
                    qv_setupSegmentedControl(*c, segment, o);
                    c->segment(segment).tag = static_cast<int>(k);
                }
                c->setSelected(true, segment);
            }
    }
    // With nothing selected everything is offered.
    std::vector<QVOnScreenControlComponent*> common;
    if (_activeView)
        _activeView->commonOnScreenControls(common);
    // Each entry starts from this value. With a selection that means all are off, and the steps
    // below turn on those the selection offers.
    const bool none = common.empty();
    ui::Menu* editMenu = _viewSegmentedControl->menuForSegment(0);
    if (editMenu)
        for (const auto& item : editMenu->items())
            item->setEnabled(none);
    _viewSegmentedControl->setEnabled(none, 0);
    _viewSegmentedControl->setEnabled(none, 1);
    // The title goes back to the general one, as an earlier update may have named it after a
    // rectangle or super ellipse.
    ui::MenuItem* shapeItem = menuItemForSegment(_viewSegmentedControl.get(), 0, 6);
    if (shapeItem)
        shapeItem->setTitle(QVLocalizedString(KWString("On Screen Control Shape")).toUTF8());
    // The classes the selection offers.
    bool other = false;
    for (QVOnScreenControlComponent* c : common) {
        const KWUUID& id = c->getClassID();
        // This class has a segment of its own, the second, so it enables that and no entry of the
        // first segment's menu.
        if (id == QVOSCComponentClassID("QVTransform3DOSC_UIComponent")) {
            _viewSegmentedControl->setEnabled(true, 1);
            continue;
        }
        if (!isNamedEditClass(id)) {
            other = true;
            continue;
        }
        // The way from a class to its entry runs over the mode: the mode picks the index in the
        // first item's objects, and that index is the tag of the menu entry.
        const std::int64_t mode = modeOfOSCClass(id);
        const auto& objects = qv_viewSegmentObjects()[0].objects;
        for (std::size_t k = 0; k < objects.size(); ++k)
            if (objects[k].mode == mode)
                if (ui::MenuItem* item = menuItemForSegment(_viewSegmentedControl.get(), 0, k)) {
                    item->setEnabled(true);
                    if (mode == 10) {
                        // The shared shape entry is named after the first selected shape. A type
                        // that is neither of the two keeps the general title.
                        const int type = firstSelectedShapeType(scene());
                        const char* key = type == QVRotoshape::kShapeTypeRectangle      ? "On Screen Control Rectangle"
                                          : type == QVRotoshape::kShapeTypeSuperEllipse ? "On Screen Control Super Ellipse"
                                                                                        : "On Screen Control Shape";
                        item->setTitle(QVLocalizedString(KWString(key)).toUTF8());
                    }
                }
        // One named control is enough to make the first segment usable again, as its menu now has
        // something to offer.
        _viewSegmentedControl->setEnabled(true, 0);
    }
    // Another control, or effect controls: the adjust entry.
    if (other || (_OSCState & 2)) {
        if (ui::MenuItem* adjust = menuItemForSegment(_viewSegmentedControl.get(), 0, 8))
            adjust->setEnabled(true);
        _viewSegmentedControl->setEnabled(true, 0);
    }
    // The shape and mask segments.
    if (QVScene* s = scene()) {
        // Segment 4 depends on whether the scene can mask the current selection, while segments 0
        // to 3 share one answer from canUseShapeTool.
        _shapeSegmentedControl->setEnabled(s->canMaskCurrentSelection(), 4);
        const bool shapes = canUseShapeTool();
        for (int i = 0; i < 4; ++i)
            _shapeSegmentedControl->setEnabled(shapes, i);
    }
    // Walking needs a 3-D view; the walk tool gives way to the edit tool.
    if (_activeView) {
        const bool walk = canWalk3D();
        if (ui::MenuItem* item = menuItemForSegment(_viewSegmentedControl.get(), 2, 2))
            item->setEnabled(walk);
        // The test for null keeps a tool without an ID from matching a walk tool whose name has
        // none.
        if (!walk && toolID == QVToolClassID("QVWalkCameraTool") && !toolID.isNull())
            setCurrentToolID(editToolID(), nullptr, true);
    }
}

bool QVCanvasModule::canUseToolWithClassID(const KWUUID& classID)
{
    std::vector<QVOnScreenControlComponent*> common;
    if (_activeView)
        _activeView->commonOnScreenControls(common);
    return std::any_of(common.begin(), common.end(),
                       [&](QVOnScreenControlComponent* c) { return c->getClassID() == classID; });
}

// True for a common control outside the named classes or when bit 2 of the state is set, the same
// two conditions that enable the adjust entry in updateToolbarState.
bool QVCanvasModule::canUseAdjustTool()
{
    std::vector<QVOnScreenControlComponent*> common;
    if (_activeView)
        _activeView->commonOnScreenControls(common);
    return std::any_of(common.begin(), common.end(),
                       [&](QVOnScreenControlComponent* c) { return !isNamedEditClass(c->getClassID()); }) ||
           (_OSCState & 2);
}

bool QVCanvasModule::canUseShapeTool()
{
    QVViewerState* state = _activeView ? activeViewerState() : nullptr;
    // Shape tools need a viewer state to judge by, so without an active viewer the answer is no.
    if (!state || state->getCameraType() == 9)
        return false;
    return !state->getMirrorHMD();
}

bool QVCanvasModule::canWalk3D()
{
    // Walking moves a 3-D camera: a scene with 3-D objects, seen through a
    // camera that is not one of the six orthographic views (types 2 to 7).
    QVViewerState* state = _activeView ? activeViewerState() : nullptr;
    QVScene* s = scene();
    if (!state || !s)
        return false;
    const QVViewCameraType type = state->getCameraType();
    return (type < 2 || type > 7) && s->has3DObjects(false);
}

// Whether the active viewer shows a control made by a component of that class.
bool QVCanvasModule::isOSCActive(const KWUUID& classID)
{
    return _activeView && _activeView->hasOnScreenControlOfClass(classID);
}

QVDocumentKeyResponder* QVCanvasModule::documentKeyResponder() const
{
    // The cast gives null for a missing window controller as well as for one of another kind, so
    // callers must test the result.
    auto* controller = dynamic_cast<QVProjectWindowController*>(windowController());
    return controller ? controller->keyResponder() : nullptr;
}

void QVCanvasModule::addLayerSegmentControlAction(WGSegmentedControl& control)
{
    // The second segment means the emitter. Any other value, including no selection, counts as the
    // replicator.
    const bool emitter = control.selectedSegment() == 1;
    if (QVDocumentKeyResponder* responder = documentKeyResponder())
        responder->perform(emitter ? "addEmitter:" : "addReplicator:", &control);
    QVMsgTracerLogUIUsage(emitter ? "Emitter Button" : "Replicator Button", "Toolbar", "");
}
