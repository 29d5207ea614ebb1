#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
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


void QVCanvasModule::setCurrentTool(std::shared_ptr<QVTool> tool, QVChannelBase*, bool notify)
{
    if (!tool)
        return;
    QVDocument* document = _activeView ? _activeView->getDocument() : nullptr;
    if (notify && _currentTool)
        _currentTool->endWithDocument(document);
    stopToolTimer();
    _currentTool = std::move(tool);
    _currentTool->beginWithDocument(document);
    if (_currentTool->getRefreshInterval() > 0.0)
        startToolTimer();
    for (QVGLViewer* viewer : viewers())
        viewer->invalidateCursorRects();
    if (notify && document)
        document->postNotification(0x40);
}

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
    if (_toolTimer || !_currentTool)
        return;
    const double interval = _currentTool->getRefreshInterval();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || !(interval > 0.0))
        return;
    _toolTimer = rt::RunLoopTimer::create(interval, true, [this](rt::RunLoopTimer&) {
        if (_activeView)
            _activeView->postRedisplay(false);
    });
    loop->addTimer(_toolTimer, rt::kDefaultMode);
}

void QVCanvasModule::stopToolTimer()
{
    if (_toolTimer)
        _toolTimer->invalidate();
    _toolTimer.reset();
}

// ---------------------------------------------------------------------------
// The canvas tool bar

namespace {

const std::vector<QVToolbarSegmentItem>& listOf(int which)
{
    return which == 0 ? QVToolbarViewSegmentObjects() : QVToolbarShapeSegmentObjects();
}

const KWUUID& editToolID()
{
    static const KWUUID id = QVToolClassID("QVEditTool");
    return id;
}

/// The edit mode of an onscreen-control class (0 when the class is none of
/// the tool bar's; 8 then stands for "another control").
std::int64_t modeOfOSCClass(const KWUUID& osc)
{
    if (osc.isNull())
        return 1;
    for (const QVToolbarSegmentItem& item : QVToolbarViewSegmentObjects())
        for (const QVToolbarSegmentObject& o : item.objects)
            if (!o.oscComponent.empty() && QVOSCComponentClassID(o.oscComponent) == osc)
                return o.mode;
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
    for (const char* name : kNamed)
        if (!QVOSCComponentClassID(name).isNull() && QVOSCComponentClassID(name) == osc)
            return true;
    return false;
}

/// The enumeration channel with id below folder, depth first.
QVChannelEnum* findEnum(QVChannelFolder* folder, std::uint32_t id, int depth = 0)
{
    if (!folder || depth > 16)
        return nullptr;
    for (std::size_t i = 0; i < folder->getNumberOfChildren(); ++i) {
        QVChannelBase* child = folder->getChild(i);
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
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (auto* shape = dynamic_cast<QVRotoshape*>(static_cast<QVObjectManipulator*>(*it))) {
            QVChannelEnum* type = findEnum(shape->getRootChannel(), QVShape::kShapeTypeID);
            if (!type)
                type = findEnum(&shape->getObjectFolder(), QVShape::kShapeTypeID);
            return type ? type->getValueAsInt(kCMTimeZero) : 0;
        }
    return -1;
}

} // namespace

void QVCanvasModule::buildToolControls()
{
    _toolMenuEntries.assign(2, {});
    for (int which = 0; which < 2; ++which) {
        const std::vector<QVToolbarSegmentItem>& items = listOf(which);
        auto control = std::make_shared<QVToolbarSegmentedControl>(static_cast<int>(items.size()));
        control->setTrackingMode(WGSegmentedControl::kSelectOne);
        QVToolbarSegmentedControl* raw = control.get();
        control->setAction([this, raw](WGSegmentedControl&) { segmentedControlPressed(raw, nullptr, false); });
        _toolMenuEntries[static_cast<std::size_t>(which)].resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QVToolbarSegmentItem& item = items[i];
            const int segment = static_cast<int>(i);
            auto toolFor = [&](const QVToolbarSegmentObject& o) -> std::shared_ptr<QVTool> {
                auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(o.toolID);
                return component && _activeView ? _activeView->makeTool(component, nullptr) : nullptr;
            };
            const QVToolbarSegmentObject& first = item.objects.front();
            control->segment(segment).imageName = QVToolbarGlyphImage(first.toolPickerGlyph);
            if (!first.toolTip.empty())
                control->segment(segment).toolTip = QVLocalizedString(KWString(first.toolTip)).toUTF8();
            else if (std::shared_ptr<QVTool> t = toolFor(first))
                control->segment(segment).toolTip = t->getTooltip();
            if (!item.isMenu)
                continue;
            auto menu = std::make_shared<ui::Menu>();
            for (std::size_t k = 0; k < item.objects.size(); ++k) {
                const QVToolbarSegmentObject& o = item.objects[k];
                std::string title;
                if (!o.label.empty()) {
                    title = QVLocalizedString(KWString(o.label)).toUTF8();
                } else if (std::shared_ptr<QVTool> t = toolFor(o)) {
                    title = t->getName();
                } else {
                    continue; // not registered or not made: dropped
                }
                auto entry = std::make_shared<ui::MenuItem>(title, "qv_segmentedControlPressed:");
                entry->setRepresentedObject(const_cast<QVToolbarSegmentObject*>(&o));
                entry->setTag(static_cast<long>(k));
                entry->setImageName(QVToolbarGlyphImage(o.toolPickerGlyph));
                menu->addItem(entry);
                _toolMenuEntries[static_cast<std::size_t>(which)][i].push_back(k);
            }
            control->setMenu(menu, segment);
            control->segment(segment).showsMenuIndicator = true;
        }
        (which == 0 ? _viewToolControl : _shapeToolControl) = std::move(control);
    }
}

ui::MenuItem* QVCanvasModule::menuItemForSegment(QVToolbarSegmentedControl* control, int segment,
                                                 std::size_t entry) const
{
    ui::Menu* menu = control ? control->menuForSegment(segment) : nullptr;
    return menu ? menu->itemWithTag(static_cast<long>(entry)) : nullptr;
}

void QVCanvasModule::segmentedControlPressed(QVToolbarSegmentedControl* control, ui::MenuItem* menuItem,
                                             bool doubleClick)
{
    const QVToolbarSegmentObject* chosen = nullptr;
    QVToolbarSegmentedControl* host = control;
    if (menuItem) {
        host = nullptr;
        int segment = -1;
        for (QVToolbarSegmentedControl* c : {_viewToolControl.get(), _shapeToolControl.get()})
            if (c)
                for (int i = 0; i < c->segmentCount() && !host; ++i)
                    if (ui::Menu* m = c->menuForSegment(i))
                        for (const auto& it : m->items())
                            if (it.get() == menuItem) {
                                host = c;
                                segment = i;
                            }
        if (!host)
            return;
        chosen = static_cast<const QVToolbarSegmentObject*>(menuItem->representedObject());
        host->segment(segment).imageName = QVToolbarGlyphImage(chosen->toolPickerGlyph);
        host->setSelected(true, segment);
        host->segment(segment).tag = static_cast<int>(menuItem->tag());
    } else if (control) {
        const int segment = control->selectedSegment();
        const std::vector<QVToolbarSegmentItem>& items = listOf(control == _viewToolControl.get() ? 0 : 1);
        if (segment < 0 || segment >= static_cast<int>(items.size()))
            return;
        const QVToolbarSegmentItem& item = items[static_cast<std::size_t>(segment)];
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
    for (QVToolbarSegmentedControl* c : {_viewToolControl.get(), _shapeToolControl.get()})
        if (c && c != host && c->selectedSegment() >= 0)
            c->setSelected(false, c->selectedSegment());
    if (!chosen)
        return;
    if (doubleClick) {
        if (_currentTool)
            _currentTool->iconDoubleClick();
        return;
    }
    switch (chosen->action) {
    case QVToolbarSegmentObject::Action::setEditTool: setEditToolWithSegmentObject(*chosen); break;
    case QVToolbarSegmentObject::Action::setTool: setToolWithSegmentObject(*chosen); break;
    case QVToolbarSegmentObject::Action::setShapeOrMaskTool: setShapeOrMaskToolWithSegmentObject(*chosen); break;
    }
    QVMsgTracerLogUIUsage("Toolbar", chosen->messageTracerLabel.c_str(), "");
}

void QVCanvasModule::setEditToolWithSegmentObject(const QVToolbarSegmentObject& object)
{
    if (!_currentTool || _currentTool->getClassID() != editToolID())
        setCurrentToolID(editToolID(), nullptr, true);
    std::uint32_t state = _OSCState | 4;
    KWUUID osc;
    const std::int64_t m = object.mode;
    if ((m >= 1 && m <= 7) || m == 9) {
        osc = QVOSCComponentClassID(object.oscComponent);
    } else if (m == 10) {
        const int type = firstSelectedShapeType(scene());
        if (type >= 0)
            osc = QVOSCComponentClassID(type == QVRotoshape::kShapeTypeRectangle ? "QVRectangleOSC_UIComponent"
                                                                                 : "QVSuperEllipseOSC_UIComponent");
    } else if (m == 8) {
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
    setCurrentOSCClass(osc);
    setOSCState(state);
    if (QVDocument* document = _activeView ? _activeView->getDocument() : nullptr)
        document->postNotification(0x40);
}

void QVCanvasModule::setToolWithSegmentObject(const QVToolbarSegmentObject& object)
{
    setCurrentToolID(object.toolID, nullptr, true);
    if (object.toolID == QVToolClassID("QVWalkCameraTool") && _activeView)
        if (ui::Window* w = _activeView->window())
            w->makeFirstResponder(_activeView.get());
}

void QVCanvasModule::setShapeOrMaskToolWithSegmentObject(const QVToolbarSegmentObject& object)
{
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(object.toolID);
    if (!component || !_activeView)
        return;
    if (std::shared_ptr<QVTool> tool = _activeView->makeTool(component, nullptr)) {
        setCurrentTool(std::move(tool), nullptr, true);
        if (QVDocument* document = _activeView->getDocument())
            document->postNotification(0x40);
    }
}

void QVCanvasModule::updateToolbarState()
{
    if (!_currentTool)
        return;
    if (!_viewToolControl || !_shapeToolControl)
        buildToolControls();
    const KWUUID toolID = _currentTool->getClassID();
    // 1. The mode wanted.
    std::int64_t wanted = 0;
    if (toolID == editToolID())
        wanted = (_OSCState & 4) ? modeOfOSCClass(_currentOSCClass) : 8;
    // 2, 3. Find its segment object and show it.
    for (QVToolbarSegmentedControl* c : {_viewToolControl.get(), _shapeToolControl.get()})
        if (c->selectedSegment() >= 0)
            c->setSelected(false, c->selectedSegment());
    bool found = false;
    for (int which = 0; which < 2 && !found; ++which) {
        QVToolbarSegmentedControl* c = which == 0 ? _viewToolControl.get() : _shapeToolControl.get();
        const std::vector<QVToolbarSegmentItem>& items = listOf(which);
        for (std::size_t i = 0; i < items.size() && !found; ++i)
            for (std::size_t k = 0; k < items[i].objects.size() && !found; ++k) {
                const QVToolbarSegmentObject& o = items[i].objects[k];
                if (o.toolID != toolID || o.mode != wanted)
                    continue;
                found = true;
                const int segment = static_cast<int>(i);
                if (items[i].isMenu) {
                    c->segment(segment).imageName = QVToolbarGlyphImage(o.toolPickerGlyph);
                    c->segment(segment).tag = static_cast<int>(k);
                }
                c->setSelected(true, segment);
            }
    }
    // 4. With nothing selected everything is offered.
    std::vector<QVOnScreenControlComponent*> common;
    if (_activeView)
        _activeView->commonOnScreenControls(common);
    const bool none = common.empty();
    ui::Menu* editMenu = _viewToolControl->menuForSegment(0);
    if (editMenu)
        for (const auto& item : editMenu->items())
            item->setEnabled(none);
    _viewToolControl->setEnabled(none, 0);
    _viewToolControl->setEnabled(none, 1);
    ui::MenuItem* shapeItem = menuItemForSegment(_viewToolControl.get(), 0, 6);
    if (shapeItem)
        shapeItem->setTitle(QVLocalizedString(KWString("On Screen Control Shape")).toUTF8());
    // 5. The classes the selection offers.
    bool other = false;
    for (QVOnScreenControlComponent* c : common) {
        const KWUUID& id = c->getClassID();
        if (id == QVOSCComponentClassID("QVTransform3DOSC_UIComponent")) {
            _viewToolControl->setEnabled(true, 1);
            continue;
        }
        if (!isNamedEditClass(id)) {
            other = true;
            continue;
        }
        const std::int64_t mode = modeOfOSCClass(id);
        const auto& objects = QVToolbarViewSegmentObjects()[0].objects;
        for (std::size_t k = 0; k < objects.size(); ++k)
            if (objects[k].mode == mode)
                if (ui::MenuItem* item = menuItemForSegment(_viewToolControl.get(), 0, k)) {
                    item->setEnabled(true);
                    if (mode == 10) {
                        const int type = firstSelectedShapeType(scene());
                        const char* key = type == QVRotoshape::kShapeTypeRectangle      ? "On Screen Control Rectangle"
                                          : type == QVRotoshape::kShapeTypeSuperEllipse ? "On Screen Control Super Ellipse"
                                                                                        : "On Screen Control Shape";
                        item->setTitle(QVLocalizedString(KWString(key)).toUTF8());
                    }
                }
        _viewToolControl->setEnabled(true, 0);
    }
    // 6. Another control, or effect controls: the adjust entry.
    if (other || (_OSCState & 2)) {
        if (ui::MenuItem* adjust = menuItemForSegment(_viewToolControl.get(), 0, 8))
            adjust->setEnabled(true);
        _viewToolControl->setEnabled(true, 0);
    }
    // 7. The shape and mask segments.
    if (QVScene* s = scene()) {
        _shapeToolControl->setEnabled(s->canMaskCurrentSelection(), 4);
        const bool shapes = canUseShapeTool();
        for (int i = 0; i < 4; ++i)
            _shapeToolControl->setEnabled(shapes, i);
    }
    // 8. Walking needs a 3-D view; the walk tool gives way to the edit tool.
    if (_activeView) {
        const bool walk = canWalk3D();
        if (ui::MenuItem* item = menuItemForSegment(_viewToolControl.get(), 2, 2))
            item->setEnabled(walk);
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
    if (!state || state->getCameraType() == 9)
        return false;
    return !state->getMirrorHMD();
}

bool QVCanvasModule::canWalk3D()
{
    // Walking moves a 3-D camera: a scene with 3-D objects, not the 360 view.
    QVViewerState* state = _activeView ? activeViewerState() : nullptr;
    QVScene* s = scene();
    return state && s && state->getCameraType() != 9 && s->has3DObjects(false);
}

bool QVCanvasModule::isOSCActive(const KWUUID& classID) { return (_OSCState & 4) && _currentOSCClass == classID; }
