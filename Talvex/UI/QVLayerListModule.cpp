/*
 * Runs the layers list panel: it builds the outline view with its columns, search bar and zoom,
 * feeds it as data source and delegate, and writes edits into the current document's scene. Rows
 * are wrappers kept by object identifier; updateLayerList reloads them, reusing old ones, then
 * restores expansion, selection and scroll position. Scene changes arrive as flags in notify,
 * which picks a rebuild, a selection update or a redraw. While this code itself changes the
 * outline, _listenToNotification is off, so the callbacks do not write the outline's passing state
 * back into the scene.
 */
#include <Talvex/UI/QVLayerListModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVCanvasNodeQueries.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVLayerChildIterator.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVLayerNodeWrapper.h>
#include <Talvex/UI/QVListContentsViews.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/state/QVProjectPanelState.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGControls.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGSearchField.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

namespace {

constexpr double kLayerListHeaderHeight = 17;

} // namespace

// The key-equivalent item is put in no menu here: it holds the panel's shortcut, Command-4, for
// keyEquivalent and keyEquivalentModifierMask to read.
QVLayerListModule::QVLayerListModule()
    : QVProViewModule("QVLayerList", QVLocalizedString("Layer List Title").toUTF8()),
      _keyEquivalentMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedString("Layer List Title").toUTF8(),
                                                            "showLayersTab:", "4", ui::kCommandKeyMask))
{
    // The header's column menu: the View menu's switches of the three
    // optional columns.
    _columnMenu = std::make_shared<ui::Menu>();
    for (const auto& [key, command] : {std::pair{"Layer Column Preview", "toggleLayerPreviewVisibility:"},
                                       std::pair{"Layer Column Opacity", "toggleOpacityVisibility:"},
                                       std::pair{"Layer Column Blend", "toggleBlendVisibility:"}})
        _columnMenu->addItem(QVLocalizedString(key).toUTF8(), command);
    _columnMenu->setChooseHandler([this](ui::Menu&, ui::MenuItem* chosen) {
        // The chosen item can be null, and then nothing toggles. Otherwise its command takes the
        // same path as any other caller of toggleColumnVisibility, so the panel state is saved
        // too.
        if (chosen)
            toggleColumnVisibility(chosen->command());
    });
}

const std::string& QVLayerListModule::keyEquivalent() const { return _keyEquivalentMenuItem->keyEquivalent(); }

unsigned QVLayerListModule::keyEquivalentModifierMask() const
{
    return _keyEquivalentMenuItem->keyEquivalentModifiers();
}

bool QVLayerListModule::openColumnMenu(QVLayerListOutlineHeaderView* sender)
{
    // Each item is run through validateUserInterfaceItem for the popup, so the check marks show
    // the columns as they stand now. Without a sender the answer is false.
    return sender && sender->popUpColumnMenu(
                         [this](ui::MenuItem& item) { validateUserInterfaceItem(item.command(), &item); });
}

QVLayerListModule::~QVLayerListModule()
{
    // The outline view is shared and may outlive the module, while its data source and delegate
    // point at this object. They are cleared so that a late redraw or reload does not call a
    // destroyed module.
    if (_outlineView) {
        _outlineView->setDataSource(nullptr);
        _outlineView->setDelegate(nullptr);
    }
}

// --- View

std::shared_ptr<ui::View> QVLayerListModule::makeView()
{
    auto container = std::make_shared<QVModuleFillView>(ui::Color::rgb(45 / 255.0, 45 / 255.0, 45 / 255.0));
    _container = container;
    // The clip view starts below the header, and the header is added to the container beside it,
    // not inside it, so it stays put while the rows scroll. The 300 by 300 sizes are placeholders
    // until layoutViews runs.
    _clipView = std::make_shared<ui::View>(ui::Rect(0, kLayerListHeaderHeight, 300, 300));
    _outlineView = std::make_shared<QVLayerListOutlineView>(ui::Rect(0, 0, 300, 300));
    if (auto* header = dynamic_cast<QVLayerListOutlineHeaderView*>(_outlineView->headerView().get())) {
        header->setMenu(_columnMenu);
        header->setMenuRequested([this](QVLayerListOutlineHeaderView& sender) { openColumnMenu(&sender); });
    }
    _clipView->addSubview(_outlineView);
    container->addSubview(_clipView);
    container->addSubview(_outlineView->headerView());
    _contents = std::make_unique<QVListContentsViews>(*container, true);
    _contents->searchField->action = [this](WGSearchField&) { updateLayerList(); };
    _contents->searchBarChanged = [this] { layoutViews(); };
    _contents->connectZoom(
        _zoomFactor, [this](double zoom) { setZoom(zoom); }, [this] { setZoomMin(); }, [this] { setZoomMax(); });
    _contents->filterSegmentedControl->setAction(
        [this](WGSegmentedControl& c) { toggleFilters(c.clickedSegment()); });
    // layoutViews uses the clip view, the outline view and _contents, so the hook is set once
    // these exist. It also looks up the Name column without a null test, so no layout may run
    // before initOutlineView has added the columns.
    container->layout = [this] { layoutViews(); };
    initOutlineView();
    return container;
}

void QVLayerListModule::setContextMenu(std::shared_ptr<ui::Menu> menu, std::shared_ptr<ui::Menu> objectMenu,
                                       std::shared_ptr<ui::Menu> objectBlendMenu)
{
    if (!_outlineView)
        return;
    _outlineView->setMenu(std::move(menu));
    _outlineView->setObjectMenu(std::move(objectMenu));
    _outlineView->setObjectBlendMenu(std::move(objectBlendMenu));
}

void QVLayerListModule::initOutlineView()
{
    QVLayerListOutlineView& o = *_outlineView;
    o.setIntercellSpacing(ui::Size{5, 1});
    o.setBackgroundColor(ContextSpecificAdditions::qvLayerListRowColor());
    o.setSelectionColor(WGColor::alternateSelectedControlColor());
    // The outline view keeps the column; the raw pointer returned is stored in members such as
    // _opacityColumn and is good for as long as the outline view holds that column.
    auto add = [&](const char* id, double width, std::shared_ptr<WGCell> cell) {
        auto column = std::make_shared<WGTableColumn>(id);
        column->setWidth(width);
        column->setHeaderTitle("");
        column->setDataCell(std::move(cell));
        o.addTableColumn(column);
        return column.get();
    };
    _showColumn = add("Show", 20, std::make_shared<QVLayerEnableCell>());
    WGTableColumn* ordered = add("LayerOrdered", 20, std::make_shared<QVLayerEnableCell>());
    ordered->setMaxWidth(24);
    // The preview: framed, with the preference's background (colour or
    // checkerboard) behind the thumbnail.
    auto preview = std::make_shared<QVLayerFramedImageCell>(true);
    preview->setUpAsPreviewCell();
    _previewColumn = add("Preview", 40, preview);
    _previewColumn->setMinWidth(24);
    // previewCell finds the cell through _previewColumn, so this has to follow the add above.
    updatePreviewBackground();
    _nameCell = std::make_shared<QVLayerNameStatusCell>();
    WGTableColumn* name = add("Name", 150, _nameCell);
    name->setEditable(true);
    name->setHeaderTitle("Name");
    o.setOutlineTableColumn(name);
    _opacityColumn = add("Opacity", 60, std::make_shared<QVLayerOpacityCell>());
    _opacityColumn->setHeaderTitle("Opacity");
    _blendColumn = add("Blend", 70, std::make_shared<QVLayerBlendCell>());
    _blendColumn->setHeaderTitle("Blend");
    add("Lock", 48, std::make_shared<QVLayerLockStatusCell>());
    // The two flags may have been changed before the columns existed, when their setters could
    // only record the value, so they are applied here.
    _opacityColumn->setHidden(!_opacityOn);
    _blendColumn->setHidden(!_blendOn);
    o.setDelegate(this);
    o.setDataSource(this);
    // The object menu of the rows: the state commands of the window and the
    // blend modes of the selection (rebuilt before it opens).
    auto blend = std::make_shared<ui::Menu>(QVLocalizedString("Layer Menu Blend Mode").toUTF8());
    auto objectMenu = std::make_shared<ui::Menu>();
    objectMenu->addItem(QVLocalizedString("Layer Menu Active").toUTF8(), "enableObjects:");
    objectMenu->addItem(QVLocalizedString("Layer Menu Solo").toUTF8(), "soloObjects:");
    objectMenu->addItem(QVLocalizedString("Layer Menu Lock").toUTF8(), "lockObjects:");
    objectMenu->addItem(ui::MenuItem::separator());
    ui::MenuItem& blendItem = objectMenu->addItem(blend->title(), "");
    blendItem.setSubmenu(blend);
    setContextMenu(o.menu(), objectMenu, blend);
    // The menus show the keys of the user's command set.
    WGCommandsController& commands = WGCommandsController::sharedController();
    for (ui::Menu* menu : {o.menu().get(), objectMenu.get(), blend.get()})
        commands.setMenuDelegateForCommandEditor(menu);
    // The items of the rows' mask, behaviour and filter menus.
    for (const char* name : {"inspectMask:", "inspectBehavior:", "inspectEffect:"}) {
        const std::string command = name;
        // The command is captured by value because the handler runs long after the loop has ended.
        o.addCommand(command, [this, command](void* sender) {
            if (auto* item = static_cast<ui::MenuItem*>(sender))
                inspectItemObject(command, *item);
        });
    }
}

// Shows a mask, behaviour or effect in the project window's inspector. The object must exist and
// be of the type the command names; a mismatch, an unknown command or a missing inspector answers
// false and leaves the inspector alone.
bool QVLayerListModule::inspectItemObject(const std::string& command, const ui::MenuItem& item)
{
    // The item names its object by identifier; one deleted since the menu
    // was made is not shown.
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    QVObjectManipulator* object =
        scene ? scene->getObject(static_cast<std::uint32_t>(item.tag())) : nullptr;
    WGViewModule* root = rootModule();
    auto* controller = root ? dynamic_cast<QVProjectWindowController*>(root->windowController()) : nullptr;
    QVInspectorModule* inspector = controller ? controller->mainInspectorModule() : nullptr;
    if (!object || !inspector)
        return false;
    if (command == "inspectMask:") {
        auto* mask = dynamic_cast<QVSceneNode*>(object);
        if (!mask)
            return false;
        inspector->showSceneNode(mask);
    } else if (command == "inspectBehavior:") {
        auto* behavior = dynamic_cast<QVBehavior*>(object);
        if (!behavior)
            return false;
        inspector->showBehavior(behavior);
    } else if (command == "inspectEffect:") {
        auto* effect = dynamic_cast<QVEffect*>(object);
        if (!effect)
            return false;
        inspector->showEffect(effect);
    } else {
        return false;
    }
    // The object is handed over first, then the inspector is brought up. Without the container the
    // answer is still true, as the inspector already has its object.
    if (auto* container = controller->mainLibraryInspectorContainerModule())
        container->showInspectorModule();
    return true;
}

void QVLayerListModule::layoutViews()
{
    if (!_container)
        return;
    const ui::Rect b = _container->bounds();
    // The header takes the top 17 points, and _contents lays out its own controls in the rest and
    // answers what remains for the rows. The lower bound of 0 covers a panel shorter than the
    // header.
    const ui::Rect list = _contents->layout(ui::Rect(0, kLayerListHeaderHeight, b.width(), std::max(0.0, b.height() - kLayerListHeaderHeight)));
    _outlineView->headerView()->setFrame(ui::Rect(0, 0, b.width(), kLayerListHeaderHeight));
    _clipView->setFrame(list);
    // The name column takes what the other shown columns leave.
    double others = 0;
    int shown = 0;
    WGTableColumn* name = _outlineView->tableColumnWithIdentifier("Name");
    for (const auto& c : _outlineView->tableColumns())
        if (!c->isHidden()) {
            ++shown;
            if (c.get() != name)
                others += c->width();
        }
    // Each shown column also costs one intercell gap. At a width of 500 with Show 20, LayerOrdered
    // 20, Preview 40 and Lock 48 shown beside the name, others is 128 and five gaps take 25,
    // leaving 347. Below 60 the name stops shrinking and the columns run past the panel's edge.
    name->setWidth(std::max(60.0, b.width() - others - shown * _outlineView->intercellSpacing().width));
    _outlineView->setFrame(ui::Rect(0, 0, b.width(), _outlineView->frame().height()));
    // Tiling comes last, after both the name's width and the outline's frame have changed.
    _outlineView->tile();
}

// --- Life cycle

void QVLayerListModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    // The call also comes for other modules; the state is loaded for this one's installation
    // alone.
    if (&module != this)
        return;
    QVDocument* document = qv_currentQVDocument();
    _layersState = document ? document->getProjectPanelState() : nullptr;
    if (_layersState) {
        _zoomFactor = _layersState->getLayersVerticalZoom();
        if (_contents) {
            // The controls are set separately from the flags, because the setters below return
            // early when a value is unchanged and do not touch the segments or the slider.
            WGSegmentedControl& filters = *_contents->filterSegmentedControl;
            filters.setSelected(_layersState->getDisplayMasks(), 0);
            filters.setSelected(_layersState->getDisplayBehaviors(), 1);
            filters.setSelected(_layersState->getDisplayEffects(), 2);
            _contents->zoomSlider->setDoubleValue(_zoomFactor);
        }
        setShowMasks(_layersState->getDisplayMasks());
        setShowBehaviors(_layersState->getDisplayBehaviors());
        setShowEffects(_layersState->getDisplayEffects());
        setPreviewVisibility(_layersState->getLayersPreviewColumn());
        setOpacityVisibility(_layersState->getLayersOpacityColumn());
        setBlendVisibility(_layersState->getLayersBlendColumn());
    }
    // Lifts what moduleViewWillBeRemoved put in place, so thumbnails are handed out again.
    _disablePreviewRendering = false;
    layoutViews();
    // The setters above rebuild the list only when a filter differs from the saved one, so one
    // rebuild is made here regardless.
    updateLayerList();
}

void QVLayerListModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    // The list also goes away when the module holding it or the window's root module is removed.
    // Running renders are aborted first, and thumbnailFor answers null until the view is installed
    // again.
    if (&module == this || &module == supermodule() || &module == rootModule()) {
        if (QVDocument* document = qv_currentQVDocument())
            if (QVScene* scene = document->getScene())
                scene->abortRenders(true);
        _disablePreviewRendering = true;
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

void QVLayerListModule::hide(WGViewModule* sender)
{
    QVProViewModule::hide(sender);
    moduleDidHide();
}

void QVLayerListModule::show(WGViewModule* sender)
{
    QVProViewModule::show(sender);
    moduleDidUnhide();
}

void QVLayerListModule::unhide(WGViewModule* sender)
{
    QVProViewModule::unhide(sender);
    moduleDidUnhide();
}

// While the panel is hidden, notify just ORs its flags together. Ten scene changes then leave one
// flag set and cost one rebuild at most when the flags are replayed, instead of ten rebuilds
// nobody sees.
void QVLayerListModule::moduleDidHide() { _queueNotifications = true; }

void QVLayerListModule::moduleDidUnhide() { replayQueuedNotifications(); }

void QVLayerListModule::update()
{
    QVProViewModule::update();
    updatePreviewBackground();
    updateLayerList();
}

// --- Accessors

void QVLayerListModule::setShowMasks(bool show)
{
    // An unchanged value costs no rebuild, which matters as moduleViewWasInstalled calls the three
    // filter setters in a row. The rebuild is needed on a change because walkTopLevel keeps its
    // list until updateLayerList moves the generation on.
    if (show == _showMasks)
        return;
    _showMasks = show;
    updateLayerList();
}

void QVLayerListModule::setShowBehaviors(bool show)
{
    if (show == _showBehaviors)
        return;
    _showBehaviors = show;
    updateLayerList();
}

void QVLayerListModule::setShowEffects(bool show)
{
    if (show == _showEffects)
        return;
    _showEffects = show;
    updateLayerList();
}

// The setter runs first and the resulting flag is what gets saved, so the panel state and the
// column cannot disagree. Commands other than the three optional columns' do nothing.
void QVLayerListModule::toggleColumnVisibility(const std::string& command)
{
    if (command == "toggleLayerPreviewVisibility:") {
        setPreviewVisibility(!_previewOn);
        if (_layersState)
            _layersState->setLayersPreviewColumn(_previewOn);
    } else if (command == "toggleOpacityVisibility:") {
        setOpacityVisibility(!_opacityOn);
        if (_layersState)
            _layersState->setLayersOpacityColumn(_opacityOn);
    } else if (command == "toggleBlendVisibility:") {
        setBlendVisibility(!_blendOn);
        if (_layersState)
            _layersState->setLayersBlendColumn(_blendOn);
    }
}

bool QVLayerListModule::validateUserInterfaceItem(const std::string& command, ui::MenuItem* item) const
{
    // The show column's switch is only checked: the column always shows.
    const bool* on = command == "toggleShowVisibility:"           ? &_showOn
                     : command == "toggleLayerPreviewVisibility:" ? &_previewOn
                     : command == "toggleOpacityVisibility:"    ? &_opacityOn
                     : command == "toggleBlendVisibility:"      ? &_blendOn
                                                                : nullptr;
    // A null pointer means the command is not one of ours, which is different from a known switch
    // that is off. The item may be null when just the validity is asked for.
    if (!on)
        return false;
    if (item)
        item->setState(*on ? ui::ControlState::on : ui::ControlState::off);
    return true;
}

// Before the view is built there is no column, and the flag alone is recorded. Afterwards hiding
// or showing the column needs a new layout, because the name column takes up the freed width or
// gives way. The opacity and blend setters work the same way.
void QVLayerListModule::setPreviewVisibility(bool on)
{
    if (on == _previewOn)
        return;
    _previewOn = on;
    if (_previewColumn) {
        _previewColumn->setHidden(!on);
        layoutViews();
    }
}

void QVLayerListModule::setOpacityVisibility(bool on)
{
    if (on == _opacityOn)
        return;
    _opacityOn = on;
    if (_opacityColumn) {
        _opacityColumn->setHidden(!on);
        layoutViews();
    }
}

void QVLayerListModule::setBlendVisibility(bool on)
{
    if (on == _blendOn)
        return;
    _blendOn = on;
    if (_blendColumn) {
        _blendColumn->setHidden(!on);
        layoutViews();
    }
}

KWString QVLayerListModule::searchString() const
{
    return _contents ? KWString(_contents->searchField->stringValue()) : KWString();
}

void QVLayerListModule::setSearchString(const std::string& text)
{
    // makeView creates _contents, and the next line uses it without a test, so the view has to be
    // asked for first. The same holds for magnifyWithEvent, toggleFilters and
    // contentsControlAction.
    view();
    _contents->searchField->setStringValue(text);
    updateLayerList();
}

WGSearchField* QVLayerListModule::searchField() const { return _contents ? _contents->searchField.get() : nullptr; }
WGSlider* QVLayerListModule::zoomSlider() const { return _contents ? _contents->zoomSlider.get() : nullptr; }
WGSegmentedControl* QVLayerListModule::zoomMinButton() const { return _contents ? _contents->zoomMinButton.get() : nullptr; }
WGSegmentedControl* QVLayerListModule::zoomMaxButton() const { return _contents ? _contents->zoomMaxButton.get() : nullptr; }
WGImageView* QVLayerListModule::smallZoomImage() const { return _contents ? _contents->smallZoomImage.get() : nullptr; }
WGImageView* QVLayerListModule::largeZoomImage() const { return _contents ? _contents->largeZoomImage.get() : nullptr; }
WGSegmentedControl* QVLayerListModule::filterSegmentedControl() const
{
    return _contents ? _contents->filterSegmentedControl.get() : nullptr;
}
WGSegmentedControl* QVLayerListModule::contentsControl() const
{
    return _contents ? _contents->contentsControl.get() : nullptr;
}
ui::View* QVLayerListModule::slideUpSearchView() const { return _contents ? _contents->slideUpSearchView.get() : nullptr; }
bool QVLayerListModule::isSearchBarShown() const { return _contents && _contents->isSearchBarShown(); }
double QVLayerListModule::zoomSliderValue() const { return _contents ? _contents->zoomSlider->doubleValue() : _zoomFactor; }

void QVLayerListModule::magnifyWithEvent(double magnification)
{
    view();
    WGSlider& slider = *_contents->zoomSlider;
    slider.setDoubleValue(slider.doubleValue() + magnification);
    // The value is read back from the slider instead of adding up separately, so the zoom follows
    // what the slider actually holds.
    setZoom(slider.doubleValue());
}

void QVLayerListModule::toggleFilters(int segment)
{
    view();
    // Segments 0, 1 and 2 are masks, behaviours and effects; anything else, such as −1, is dropped
    // here, which lets the switch below treat its default as the effects.
    if (segment < 0 || segment > 2)
        return;
    // The control's selection has already changed by the time this runs, so it is read and not
    // flipped again.
    const bool on = _contents->filterSegmentedControl->isSelectedForSegment(segment);
    switch (segment) {
    case 0:
        if (_layersState)
            _layersState->setDisplayMasks(on);
        setShowMasks(on);
        break;
    case 1:
        if (_layersState)
            _layersState->setDisplayBehaviors(on);
        setShowBehaviors(on);
        break;
    default:
        if (_layersState)
            _layersState->setDisplayEffects(on);
        setShowEffects(on);
        break;
    }
}

void QVLayerListModule::contentsControlAction(int segment)
{
    view();
    _contents->contentsControlAction(segment);
}

QVCanvasModule* QVLayerListModule::canvasModule() const
{
    // The const_cast is there because rootModule is called on a non-const module. Outside a
    // project window the cast to the controller fails and the answer is null, which callers must
    // expect.
    WGViewModule* root = const_cast<QVLayerListModule*>(this)->rootModule();
    auto* controller = root ? dynamic_cast<QVProjectWindowController*>(root->windowController()) : nullptr;
    return controller ? controller->mainCanvasModule() : nullptr;
}

void QVLayerListModule::setZoom(double factor)
{
    // An infinite or not-a-number factor would end up in the slider, the saved panel state and the
    // row heights, so it is turned away before any of them.
    if (!std::isfinite(factor))
        return;
    _zoomFactor = factor;
    if (_contents)
        _contents->zoomSlider->setDoubleValue(factor);
    if (_layersState)
        _layersState->setLayersVerticalZoom(factor);
    if (_outlineView) {
        // Heights come from _zoomFactor through heightForItem, so the outline view has to work out
        // its rows again before it redraws.
        _outlineView->noteNumberOfRowsChanged();
        _outlineView->setNeedsDisplay();
    }
}

// --- Rows

std::unique_ptr<QVLayerNodeWrapper> QVLayerListModule::newNodeWrapper(QVChannelObjectRootBase* root)
{
    return std::make_unique<QVLayerNodeWrapper>(root, this);
}

// Answers the one wrapper of an object, by identifier: from the current map, from the rows set
// aside by updateLayerList, or a new one. The wrappers are the outline view's items and are passed
// back to it in calls such as rowForItem and isItemExpanded, so an object must keep the same
// wrapper across a reload.
QVLayerNodeWrapper* QVLayerListModule::wrapObject(QVObjectManipulator* object)
{
    if (!object)
        return nullptr;
    const std::uint32_t id = object->getObjectID();
    if (auto it = _wrapperMap.find(id); it != _wrapperMap.end())
        return it->second.get();
    if (_temporaryWrapperMap) {
        if (auto it = _temporaryWrapperMap->find(id); it != _temporaryWrapperMap->end()) {
            // The raw pointer is taken before the move, which leaves the old map's entry empty.
            // The wrapper itself stays at its address; just its owner changes.
            QVLayerNodeWrapper* w = it->second.get();
            _wrapperMap.emplace(id, std::move(it->second));
            _temporaryWrapperMap->erase(it);
            return w;
        }
    }
    auto w = newNodeWrapper(object->getRootChannel());
    QVLayerNodeWrapper* raw = w.get();
    _wrapperMap.emplace(id, std::move(w));
    return raw;
}

std::shared_ptr<const ui::Image> QVLayerListModule::thumbnailFor(const QVLayerNodeWrapper& row) const
{
    // Null means no thumbnail, and willDisplayCell then puts an empty image in the cell. Previews
    // are withheld while the view is being taken down and when the preference turns them off.
    if (_disablePreviewRendering)
        return nullptr;
    if (QVPreferenceManager* prefs = QVPreferenceManager::Instance();
        prefs && prefs->getRenderingTechnology().getDisablePreviews())
        return nullptr;
    return row.hasImage() ? row.nodeImage() : nullptr;
}

QVLayerNodeWrapper* QVLayerListModule::wrapperAt(long row) const
{
    // The outline view gets its items from child, which hands out wrappers, and this is what makes
    // the static casts from WGOutlineItem throughout the module right.
    return _outlineView ? static_cast<QVLayerNodeWrapper*>(_outlineView->itemAtRow(row)) : nullptr;
}

void QVLayerListModule::walkTopLevel()
{
    // The outline view asks for the count and then for each child by index; without this check
    // every one of those calls would walk the scene again. The list therefore stays as it was
    // until updateLayerList raises _generation.
    if (_topLevelGeneration == _generation)
        return;
    // Marked as current before the scene is looked up, so without a scene the empty list counts as
    // the answer until the next rebuild.
    _topLevelGeneration = _generation;
    _topLevel.clear();
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    for (QVLayerChildIterator it(scene, _showMasks, _showBehaviors, _showEffects, searchString()); !it.atEnd(); ++it)
        _topLevel.push_back((*it)->getObjectID());
}

long QVLayerListModule::rowToSelectForNodeWrapper(QVLayerNodeWrapper* item,
                                                  const std::vector<QVLayerNodeWrapper*>& parents)
{
    // The parents run from the outermost inwards, and a parent has a row of its own once those
    // before it are open, so the order must be kept. The row is looked up afterwards, as expanding
    // shifts row numbers.
    for (QVLayerNodeWrapper* parent : parents)
        _outlineView->expandItem(parent);
    return _outlineView->rowForItem(item);
}

void QVLayerListModule::updateLayerList()
{
    if (!_outlineView)
        return;
    ++_rebuildCount;
    // Makes walkTopLevel read the scene anew during the reload below; otherwise it would serve the
    // old rows.
    ++_generation;
    // An edit ends first.
    if (_outlineView->isEditingName() && _outlineView->window())
        _outlineView->window()->makeFirstResponder(_outlineView.get());
    // The rows so far wait for reuse.
    _temporaryWrapperMap = std::make_unique<std::map<std::uint32_t, std::unique_ptr<QVLayerNodeWrapper>>>();
    // The current map starts empty, and each row the reload asks for is moved back by wrapObject.
    // What is still in the temporary map at the end belongs to objects no longer listed.
    _temporaryWrapperMap->swap(_wrapperMap);
    // The scroll position, to come back to.
    const ui::Point scroll = _clipView ? _clipView->bounds().origin : ui::Point{};
    // Reload without listening to the outline's callbacks.
    _listenToNotification = false;
    _outlineView->reloadData();
    _listenToNotification = true;
    updateExpandedRows();
    updateSelection();
    // Back to where the list was, as far as it still reaches.
    if (_clipView) {
        // If the list was scrolled to 400 and has shrunk to a height of 500 in a clip view of 300,
        // maxY is 200 and the list lands there. A list shorter than the view gives 0.
        const double maxY = std::max(0.0, _outlineView->frame().height() - _clipView->bounds().height());
        _outlineView->scrollClipViewTo(ui::Point{scroll.x, std::min(scroll.y, maxY)});
    }
    // Rows whose objects are no longer listed go.
    _temporaryWrapperMap.reset();
    updatePreviews();
}

void QVLayerListModule::updateExpandedRows()
{
    // Every shown item with children that is not folded expands; rows that
    // appear are looked at in the next round (one layout per level of
    // nesting rather than one per item).
    const bool listen = _listenToNotification;
    // The old value is saved and put back at the end, so a caller that had already turned
    // listening off keeps it off.
    _listenToNotification = false;
    std::set<const WGOutlineItem*> seen;
    // With group B inside group A, the first round sees A and expands it, the second sees B. Items
    // already in seen are passed over, so a round without new rows to expand ends the loop.
    for (;;) {
        // Rows are gathered first and changed after the scan, since expanding or collapsing one
        // during it would renumber the rows still to come.
        std::vector<WGOutlineItem*> expand;
        std::vector<WGOutlineItem*> collapse;
        for (long row = 0; row < _outlineView->numberOfRows(); ++row) {
            QVLayerNodeWrapper* item = wrapperAt(row);
            if (!item || !seen.insert(item).second)
                continue;
            if (item->hasChildren() && !item->isCollapsed()) {
                if (!_outlineView->isItemExpanded(item))
                    expand.push_back(item);
            } else if (_outlineView->isItemExpanded(item)) {
                collapse.push_back(item);
            }
        }
        for (WGOutlineItem* item : collapse)
            _outlineView->collapseItem(item);
        if (expand.empty())
            break;
        _outlineView->expandItems(expand);
    }
    _listenToNotification = listen;
}

void QVLayerListModule::updateSelection()
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !_outlineView)
        return;
    // Listening has to be off before deselectAll: otherwise outlineViewSelectionDidChange would
    // clear the scene's selection, the very thing this method copies into the outline view.
    _listenToNotification = false;
    _outlineView->deselectAll();
    std::vector<QVLayerNodeWrapper*> parents;
    walkTopLevel();
    // The loop runs on a copy, as selecting and expanding rows calls back into this module, and
    // walkTopLevel clears _topLevel when the generation has moved on.
    const std::vector<std::uint32_t> top = _topLevel;
    for (std::uint32_t id : top)
        if (QVLayerNodeWrapper* item = wrapObject(scene->getObject(id)))
            updateSelectionInNodeWrapper(item, parents);
    _listenToNotification = true;
}

void QVLayerListModule::updateSelectionInNodeWrapper(QVLayerNodeWrapper* item,
                                                     std::vector<QVLayerNodeWrapper*>& parents)
{
    const KWString search = searchString();
    if (item->isSelected()) {
        // A negative row means the item sits inside a folded parent. Its parents are opened so it
        // can be selected, and with listening off this does not change the collapsed state kept by
        // the objects.
        long row = _outlineView->rowForItem(item);
        if (row < 0)
            row = rowToSelectForNodeWrapper(item, parents);
        if (row >= 0) {
            _outlineView->selectRowIndexes({row}, true);
            if (item->isLastSelected())
                scrollRowToVisible(row);
        }
    } else if (!search.empty() && item->matchesSearch(search)) {
        if (_outlineView->rowForItem(item) < 0)
            rowToSelectForNodeWrapper(item, parents);
    }
    if (item->hasChildren()) {
        // The parents vector is the path from the top level to the current item: pushed before the
        // children, popped after them. Folded children are visited as well, or a selection inside
        // them would be missed.
        parents.push_back(item);
        QVScene* scene = item->scene();
        const long n = item->numberOfChildren();
        for (long i = 0; i < n; ++i)
            if (QVLayerNodeWrapper* c = wrapObject(scene ? scene->getObject(item->childIDAtIndex(i)) : nullptr))
                updateSelectionInNodeWrapper(c, parents);
        parents.pop_back();
    }
}

void QVLayerListModule::scrollRowToVisible(long row)
{
    // The least scroll that shows the whole row (its top when it is taller
    // than the view).
    const ui::Rect r = _outlineView->rectOfRow(row);
    if (!_clipView || r.isEmpty())
        return;
    const ui::Rect visible = _outlineView->visibleRect();
    double y = visible.minY();
    // Showing 100 to 300, a row at 320 to 360 gives 360 − 200 = 160, so the row ends at the bottom
    // edge. A row at 100 to 400 first gives 200, and the next test brings it back to its top at
    // 100.
    if (r.maxY() > visible.maxY())
        y = r.maxY() - visible.height();
    if (r.minY() < y)
        y = r.minY();
    if (y != visible.minY())
        _outlineView->scrollClipViewTo(ui::Point{visible.minX(), std::max(0.0, y)});
}

void QVLayerListModule::updatePreviews()
{
    // This marks the renderers and does not redraw the list; notify calls redrawAll where the
    // screen has to follow at once.
    for (auto& [id, w] : _wrapperMap)
        w->nodeRenderer()->dirty();
}

QVLayerFramedImageCell* QVLayerListModule::previewCell() const
{
    return _previewColumn ? dynamic_cast<QVLayerFramedImageCell*>(_previewColumn->dataCell()) : nullptr;
}

void QVLayerListModule::updatePreviewBackground()
{
    if (QVLayerFramedImageCell* cell = previewCell())
        cell->takePreviewBackgroundPreferences();
}

void QVLayerListModule::redrawAll()
{
    if (_outlineView)
        _outlineView->setNeedsDisplay();
}

// --- Blend menu

bool QVLayerListModule::buildBlendmodeMenuFor(ui::Menu& menu, QVLayerNodeWrapper* item)
{
    menu.removeAllItems();
    QVObjectManipulator* object = item ? item->objectManipulator() : nullptr;
    QVChannelEnum* channel = item ? item->blendModeChannel() : nullptr;
    if (!channel)
        return false;
    auto* group = dynamic_cast<QVGroup*>(object);
    const bool forced = group && group->isForcedPrecompose(kCMTimeZero, false);
    const std::uint32_t n = channel->getNumberOfStrings();
    // Each string of the channel becomes one item, and a "-" becomes a separator that takes up a
    // place as well, so an item's position in the menu equals the string's index in the channel.
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string title = channel->getString(i).toUTF8();
        if (title == "-") {
            menu.addItem(ui::MenuItem::separator());
            continue;
        }
        ui::MenuItem& entry = menu.addItem(title, "");
        if (channel->hasTags())
            entry.setTag(channel->getTag(i));
        // A group that is forced to precompose keeps the item with tag 34 in its place, so
        // positions do not shift, but it cannot be chosen.
        if (forced && entry.tag() == 34)
            entry.setEnabled(false);
    }
    return true;
}

std::shared_ptr<ui::Menu> QVLayerListModule::blendMenuForItem(WGOutlineItem* item)
{
    auto* w = static_cast<QVLayerNodeWrapper*>(item);
    auto menu = std::make_shared<ui::Menu>();
    // A row without opacity, without a blend channel or with an empty menu gets no menu at all,
    // not an empty one.
    if (!w || !w->hasOpacity() || !buildBlendmodeMenu(*menu, w) || menu->items().empty())
        return nullptr;
    const long position = w->blendMode();
    if (position >= 0 && position < static_cast<long>(menu->items().size()))
        menu->items()[static_cast<std::size_t>(position)]->setState(ui::ControlState::on);
    return menu;
}

// --- Outline data source

long QVLayerListModule::numberOfChildrenOfItem(WGOutlineView&, WGOutlineItem* item)
{
    if (!qv_currentQVDocument())
        return 0;
    // A null item stands for the top level, whose rows come from the cached walk; any other item
    // counts its own children.
    if (item)
        return static_cast<QVLayerNodeWrapper*>(item)->numberOfChildren();
    walkTopLevel();
    return static_cast<long>(_topLevel.size());
}

WGOutlineItem* QVLayerListModule::child(WGOutlineView&, long index, WGOutlineItem* item)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return nullptr;
    std::uint32_t id = 0;
    if (item) {
        id = static_cast<QVLayerNodeWrapper*>(item)->childIDAtIndex(index);
    } else {
        walkTopLevel();
        // An index outside the list gives identifier 0 instead of reading past the vector.
        id = index >= 0 && index < static_cast<long>(_topLevel.size()) ? _topLevel[index] : 0;
    }
    return wrapObject(scene->getObject(id));
}

bool QVLayerListModule::isItemExpandable(WGOutlineView&, WGOutlineItem* item)
{
    return !item || static_cast<QVLayerNodeWrapper*>(item)->hasChildren();
}

WGObjectValue QVLayerListModule::objectValueForTableColumn(WGOutlineView&, WGTableColumn* column, WGOutlineItem* item)
{
    auto* w = static_cast<QVLayerNodeWrapper*>(item);
    if (!w || !column)
        return {};
    const std::string& id = column->identifier();
    if (id == "Show")
        return static_cast<double>(w->getEnableState());
    if (id == "LayerOrdered")
        return w->is3DEnabled() ? 0.0 : 1.0;
    // A set bit means switched off: masks 1, behaviours 2, effects 4. With behaviours off and the
    // other two in use the value is 2. setObjectValue reads the bits back the same inverted way.
    if (id == "Name")
        return static_cast<double>((w->useMasks() ? 0 : 1) | (w->useBehaviors() ? 0 : 2) | (w->useEffects() ? 0 : 4));
    if (id == "Opacity")
        return w->opacity();
    if (id == "Blend")
        return static_cast<double>(w->blendMode());
    // Link and lock set their bit when on, but the 3D bit is set when 3D is off. A linked, locked
    // row with 3D on gives 1 + 0 + 4 = 5. The LayerOrdered column follows the same sense, with 1
    // for a row that is not 3D.
    if (id == "Lock")
        return static_cast<double>((w->isLinked() ? 1 : 0) | (w->is3DEnabled() ? 0 : 2) | (w->isLocked() ? 4 : 0));
    return {};
}

namespace {

/// The rows an edit of a check box applies to: every selected row when the
/// edited one is selected, else the edited one.
std::vector<QVLayerNodeWrapper*> editedRows(WGOutlineView& outline, QVLayerNodeWrapper* edited)
{
    std::vector<QVLayerNodeWrapper*> rows;
    const long row = outline.rowForItem(edited);
    // With rows 2, 3 and 5 selected, a click in row 3's box changes all three, while a click in
    // row 4's box changes row 4 alone.
    if (row >= 0 && outline.selectedRowIndexes().count(row)) {
        for (long r : outline.selectedRowIndexes())
            if (auto* w = static_cast<QVLayerNodeWrapper*>(outline.itemAtRow(r)))
                rows.push_back(w);
    } else {
        rows.push_back(edited);
    }
    return rows;
}

} // namespace

void QVLayerListModule::setObjectValue(WGOutlineView& outline, const WGObjectValue& value, WGTableColumn* column,
                                       WGOutlineItem* item)
{
    auto* w = static_cast<QVLayerNodeWrapper*>(item);
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!w || !column || !scene)
        return;
    // Renders under way are stopped before any value changes beneath them.
    scene->abortRenders(true);
    const std::string& id = column->identifier();
    const double number = wgDoubleValue(value);
    const ui::Event* event = outline.currentEvent();
    if (id == "Show") {
        // With Option held, a click on the Show box solos the row instead of enabling it, so the
        // value passed in is not used at all.
        if (event && (event->modifierFlags & ui::kOptionKeyMask)) {
            enableAction(w, event->modifierFlags);
            return;
        }
        const std::vector<QVLayerNodeWrapper*> rows = editedRows(outline, w);
        // Several rows change in one undo step.
        scene->startCaptureModifiedChannels(QVLocalizedString("Undo Enable State Change"));
        for (QVLayerNodeWrapper* r : rows)
            r->enable(number != 0);
        scene->endCaptureModifiedChannels();
        document->postNotification(kQVNotifyEnableChange);
    } else if (id == "LayerOrdered") {
        const std::vector<QVLayerNodeWrapper*> rows = editedRows(outline, w);
        scene->startCaptureModifiedChannels(QVLocalizedString("Undo 3D Group State Change"));
        for (QVLayerNodeWrapper* r : rows)
            r->enable3D(number == 0);
        scene->endCaptureModifiedChannels();
        document->postNotification(0xC);
    } else if (id == "Name") {
        // The bits are off switches, so each is negated: a value of 3 turns masks and behaviours
        // off and effects on.
        const unsigned bits = static_cast<unsigned>(number);
        w->enableMasks(!(bits & 0x1));
        w->enableBehaviors(!(bits & 0x2));
        w->enableEffects(!(bits & 0x4));
        document->postNotification(0x800C);
    } else if (id == "Opacity") {
        w->setOpacity(number);
        document->postNotification(0xC);
    } else if (id == "Blend") {
        w->setBlendMode(static_cast<int>(number));
        document->postNotification(0xC);
    } else if (id == "Lock") {
        const unsigned bits = static_cast<unsigned>(number);
        auto* cell = dynamic_cast<QVLayerLockStatusCell*>(column->dataCell());
        const long row = outline.rowForItem(w);
        // The value carries all three bits, but just the button that was clicked may act; applying
        // the rest as well would write link and 3D on a click meant for the lock. The override,
        // when not negative, names the button; otherwise the event's position in the cell does. If
        // neither gives one, nothing changes.
        int button = lockButtonOverride();
        if (button < 0 && cell && event && row >= 0)
            button = cell->pointInButton(outline.frameOfCellAtColumn(outline.columnWithIdentifier(id), row), outline,
                                         *event);
        switch (button) {
        case QVLayerLockStatusCell::kLinkButton:
            w->link(!(bits & 0x1));
            break;
        case QVLayerLockStatusCell::k3DButton:
            // The root group in a 360 project keeps its 3D setting whatever the button says.
            if (!w->isRootGroupIn360Project())
                w->enable3D(!(bits & 0x2));
            break;
        case QVLayerLockStatusCell::kLockButton:
            w->lock((bits & 0x4) != 0);
            break;
        default:
            break;
        }
    }
}

void QVLayerListModule::enableAction(QVLayerNodeWrapper* item, unsigned modifierFlags)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!item || !scene || !(modifierFlags & ui::kOptionKeyMask))
        return;
    // toggleSolo answers false for a row without an object, and then the document is not told of a
    // change.
    if (toggleSolo(*scene, *item, modifierFlags))
        document->postNotification(0xC);
}

namespace {

// Changes solos in one undo step: every root whose solo may change (the
// item's and those solo now) is kept as it stands first; false without an
// object.
bool changeSolosInOneStep(QVScene& scene, QVLayerNodeWrapper& item, const std::function<void()>& change)
{
    // Checked before the capture starts, so this early return does not leave a capture open.
    if (!item.objectManipulator())
        return false;
    const KWString undoName = QVLocalizedString("Undo Solo State Change");
    scene.startCaptureModifiedChannels(undoName);
    std::vector<QVChannelObjectRootBase*> roots;
    if (QVChannelObjectRootBase* root = item.channelRoot())
        roots.push_back(root);
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (*it && (*it)->getRootChannel() && ((*it)->getSolo() || (*it)->getRootChannel()->isSolo()))
            roots.push_back((*it)->getRootChannel());
    // The item's own root is in the list twice when the item is already solo; sorting and removing
    // repeats keeps each root to one undo record.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    // The roots are recorded before change runs, since undo needs the solos as they were. The
    // scene's solo flag is brought up to date afterwards, still inside the same capture.
    for (QVChannelObjectRootBase* root : roots)
        root->addToUndo(root, undoName);
    change();
    scene.updateSoloFlag();
    scene.endCaptureModifiedChannels();
    return true;
}

} // namespace

bool QVLayerListModule::toggleSolo(QVScene& scene, QVLayerNodeWrapper& item, unsigned modifierFlags)
{
    // Shift clears every solo; otherwise the row's solo flips and the others
    // keep theirs.
    return changeSolosInOneStep(scene, item, [&] {
        if (modifierFlags & ui::kShiftKeyMask)
            scene.clearSolos();
        else
            item.solo(!item.getSoloState());
    });
}

// Unlike toggleSolo, this makes the row the single solo one. With A solo, calling it on B leaves B
// alone, whereas toggleSolo leaves A and B. If the row is solo already, its own solo ends and the
// others stay. A row that is no scene node is soloed without clearing the others.
bool QVLayerListModule::soloAlone(QVScene& scene, QVLayerNodeWrapper& item, unsigned modifierFlags)
{
    return changeSolosInOneStep(scene, item, [&] {
        if (modifierFlags & ui::kShiftKeyMask) {
            scene.clearSolos();
        } else if (item.getSoloState()) {
            item.solo(false);
        } else if (QVSceneNode* node = item.sceneNode()) {
            // This one alone: the others' solos are cleared.
            scene.solo(node, false);
        } else {
            item.solo(true);
        }
    });
}

// --- Outline delegate

namespace {

/// The rows other than scene nodes whose cells readers hear by name:
/// effects, behaviours and masks.
bool isAccessibleRowObject(QVObjectManipulator* object)
{
    if (dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object) || dynamic_cast<QVImageMask*>(object) ||
        dynamic_cast<QVRotoMask*>(object))
        return true;
    // A shape counts here as a mask alone; an ordinary shape is a scene node and is already
    // covered by the caller's other test.
    auto* shape = dynamic_cast<QVRotoshape*>(object);
    return shape && shape->isMask();
}

} // namespace

// Prepares the column's cell for one row just before it is drawn. The same cell serves the whole
// column, so each branch sets its values anew, even empty ones; a value left out would show up
// from the row drawn before.
void QVLayerListModule::willDisplayCell(WGOutlineView&, WGCell& cell, WGTableColumn* column, WGOutlineItem* item)
{
    auto* w = static_cast<QVLayerNodeWrapper*>(item);
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!w || !column || !scene)
        return;
    QVObjectManipulator* object = w->objectManipulator();
    // Readers of the list hear the row's object by name, as a text with
    // nothing selected.
    if (object && (w->sceneNode() || isAccessibleRowObject(object))) {
        const KWString name = object->getName();
        const auto length = static_cast<std::int64_t>(name.size());
        using A = ui::AccessibilityAttribute;
        cell.setAccessibilityOverrideValue(A::description, name.toUTF8());
        cell.setAccessibilityOverrideValue(A::numberOfCharacters, length);
        cell.setAccessibilityOverrideValue(A::visibleCharacterRange, ui::AccessibilityRange{0, length});
        cell.setAccessibilityOverrideValue(A::selectedText, std::string());
        cell.setAccessibilityOverrideValue(A::selectedTextRange, ui::AccessibilityRange{0, 0});
    }
    const std::string& id = column->identifier();
    if (id == "Show") {
        auto& c = static_cast<QVLayerEnableCell&>(cell);
        QVChannelObjectRootBase* root = w->channelRoot();
        bool enabled = true;
        // With scene flag 0x20 set, a row whose root carries kQVChannelFlagNonMaskRoot has an
        // enabled box just when it is solo. Other rows keep theirs enabled.
        if (scene->testFlag(0x20) && root && root->testFlag(kQVChannelFlagNonMaskRoot))
            enabled = w->getSoloState();
        c.setEnabled(enabled);
        bool show = true;
        // A camera inside a flattened group has no box, and neither has the project row.
        if (auto* camera = dynamic_cast<QVCamera*>(object)) {
            auto* group = dynamic_cast<QVGroup*>(camera->getParent());
            show = !(group && group->isFlattened());
        }
        if (dynamic_cast<QVProjectNode*>(object))
            show = false;
        c.setShowValue(show);
        // The warning is for plug-in objects whose connection is not valid. It also changes how
        // the box behaves, as QVLayerEnableCell does not report its value after tracking while the
        // warning shows.
        QVObjectManipulator* plugin = object ? object : w->sceneNode();
        c.setShowWarning(plugin && qvCanvasNode::isPluginObject(plugin) && !qvCanvasNode::isConnectionValid(plugin));
    } else if (id == "LayerOrdered") {
        auto& c = static_cast<QVLayerEnableCell&>(cell);
        c.setShowValue(w->has3DFlag());
        c.setEnabled(w->has3DFlag() && !w->isLocked());
    } else if (id == "Opacity") {
        auto& c = static_cast<QVLayerOpacityCell&>(cell);
        c.setShowValue(w->hasOpacity());
        c.setEnabled(w->hasOpacity() && !w->isLocked());
    } else if (id == "Blend") {
        auto& c = static_cast<QVLayerBlendCell&>(cell);
        c.setShowValue(w->hasOpacity());
        c.setEnabled(w->hasOpacity() && !w->isLocked());
        // The pop-up shows the title of the item at the row's position.
        ui::Menu menu;
        std::string title;
        if (w->hasOpacity() && buildBlendmodeMenu(menu, w)) {
            // A position outside the menu leaves the title empty, which also clears the title of
            // the row drawn before.
            const long position = w->blendMode();
            if (position >= 0 && position < static_cast<long>(menu.items().size())) {
                menu.items()[position]->setState(ui::ControlState::on);
                title = menu.items()[position]->title();
            }
        }
        c.setObjectValue(title);
    } else if (id == "Lock") {
        auto& c = static_cast<QVLayerLockStatusCell&>(cell);
        const bool linkable = w->isLinkable();
        unsigned transparent = 0;
        // The bits are link 1, 3D 2 and lock 4, and the lock is always among them. A linkable row
        // with the 3D flag gives 5 + 2 = 7, a linkable 360 group 5, and a row with the flag that
        // cannot be linked 5 + 2 − 1 = 6. Without the flag the 3D bit is missing: 5 or 4.
        if (w->has3DFlag())
            transparent = 5 + 2 * (w->is360Group() ? 0 : 1) - (linkable ? 0 : 1);
        else
            transparent = linkable ? 5 : 4;
        c.setTransparentValues(transparent);
        c.setStateValues((w->isLinked() ? 1 : 0) | (w->is3DEnabled() ? 0 : 2) | (w->isLocked() ? 4 : 0));
        unsigned enabled = linkable ? 1 : 0;
        // A locked ancestor or a frozen row disables the 3D and lock buttons. The row's own lock
        // is not asked about, since its lock button must stay usable to unlock it. The link button
        // depends on linkability alone.
        if (!w->isAnyAncestorLocked() && !w->isFrozen())
            enabled |= 2 | 4;
        c.setEnabledValues(enabled);
    } else if (id == "Name") {
        auto& c = static_cast<QVLayerNameStatusCell&>(cell);
        const bool active = w->isActive();
        // An inactive row takes the disabled colour even when it is selected; the selection
        // matters among active rows only.
        c.setTextColor(active ? (w->isSelected() ? ContextSpecificAdditions::qvLayerListNameSelectedTextColor()
                                                 : ContextSpecificAdditions::qvLayerListNameTextColor())
                              : ContextSpecificAdditions::qvLayerListDisabledNameTextColor());
        // The icon is judged separately from the name's colour: it is drawn dimmed, with the grey
        // badge, unless the row is both enabled and within its time.
        const bool lit = w->isInTime() && w->isEnabled();
        c.setImage(w->nodeIcon());
        c.setDrawDimmedIcon(!lit);
        // Starts out empty, so a row that is neither a clone generator nor a drop zone clears the
        // badge of the row before it.
        ui::Image badge;
        if (dynamic_cast<QVCloneGenerator*>(object))
            badge = KWImageForResource(lit ? "M_LayersList_ObjectIconColor-CloneBadge"
                                           : "M_LayersList_ObjectIconGrey-CloneBadge");
        else if (auto* image = dynamic_cast<QVImageElement*>(object); image && image->isDropZone())
            badge = KWImageForResource(lit ? "M_LayersList_ObjectIconColor-DropZoneBadge"
                                           : "M_LayersList_ObjectIconGrey-DropZoneBadge");
        c.setBadge(badge);
        // The group is tested before the comparison; otherwise a row without a group would match a
        // scene without an active layer, null against null.
        c.setNameValue(w->nodeName().toUTF8(), w->getGroup() && scene->getActiveLayer() == w->getGroup());
        c.setTransparentValues((w->hasMasks() ? 1 : 0) | (w->hasBehaviors() ? 2 : 0) | (w->hasEffects() ? 4 : 0));
        c.setStateValues((w->useMasks() ? 0 : 1) | (w->useBehaviors() ? 0 : 2) | (w->useEffects() ? 0 : 4));
        QVSceneNode* node = w->sceneNode();
        const bool canIsolate = node && node->canIsolateInViewer();
        // A row the viewer can isolate shows the button on (2) while it is in the active view, and
        // off (1) while merely selected. A row that cannot be isolated, or is neither, has no
        // button (0).
        c.setIsolateState(canIsolate && w->isInActiveView() ? 2 : canIsolate && w->isSelected() ? 1 : 0);
    } else if (id == "Preview") {
        const std::shared_ptr<const ui::Image> image = thumbnailFor(*w);
        static_cast<QVLayerFramedImageCell&>(cell).setImage(image ? *image : ui::Image());
    }
}

void QVLayerListModule::outlineViewSelectionDidChange(WGOutlineView& outline)
{
    // Selections made by updateSelection come from the scene and must not be written back to it;
    // just the user's own changes pass.
    if (!_listenToNotification)
        return;
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    // Profiled from the click until every view has drawn the new selection.
    QVProfiler::start("layerListSelection");
    QVProfiler::waitForAllDrawing("layerListSelection");
    // The scene's selection is emptied and rebuilt from the outline view's rows. Each object is
    // added to the others when more than one row is selected; a single row replaces the selection.
    scene->clearSelection();
    const std::set<long> rows = outline.selectedRowIndexes();
    const bool add = rows.size() > 1;
    for (long r : rows)
        if (QVLayerNodeWrapper* w = wrapperAt(r))
            if (QVObjectManipulator* object = w->objectManipulator())
                scene->selectObject(object, add, false);
    // The flag set here is what updateSelectionInNodeWrapper later looks for when it decides which
    // selected row to scroll to.
    if (QVLayerNodeWrapper* last = wrapperAt(outline.selectedRow()))
        last->setIsLastSelected(true);
    outline.setNeedsDisplay();
    document->postNotification(kQVNotifyObjectChange);
}

void QVLayerListModule::outlineViewItemDidExpand(WGOutlineView&, WGOutlineItem* item)
{
    // Folding by the user is stored with the object and survives a rebuild, because
    // updateExpandedRows reads it back. Expansions made by the module itself run with listening
    // off and are not stored; collapsing follows the same rule.
    if (_listenToNotification && item)
        static_cast<QVLayerNodeWrapper*>(item)->collapse(false);
}

void QVLayerListModule::outlineViewItemDidCollapse(WGOutlineView&, WGOutlineItem* item)
{
    if (_listenToNotification && item)
        static_cast<QVLayerNodeWrapper*>(item)->collapse(true);
}

// --- Row heights

double QVLayerListModule::heightForItem(VHOutlineView&, WGOutlineItem* item)
{
    auto* w = static_cast<QVLayerNodeWrapper*>(item);
    // Rows with a thumbnail grow with the zoom, the rest stay at 20. Adding a half before floor
    // rounds to the nearest whole point: a zoom of 1.125 gives 22.5 and so 23. The tiny extra term
    // keeps a product that falls a hair short of a half from rounding down.
    if (w && w->hasImage())
        return std::floor(_zoomFactor * 20 + 0.5 + 0.0000001);
    return 20;
}

bool QVLayerListModule::canChangeHeightOfItem(VHOutlineView&, WGOutlineItem* item)
{
    return item && static_cast<QVLayerNodeWrapper*>(item)->hasImage();
}

double QVLayerListModule::checkChangeToHeightOfItem(VHOutlineView&, WGOutlineItem*, double proposed)
{
    // Heights between 20 and 60 correspond to zooms of 1 to 3. Dragging a row to 75 gives 60 and a
    // zoom of 3, and since the zoom is shared, all rows with thumbnails take that height.
    const double h = std::clamp(proposed, 20.0, 60.0);
    _zoomFactor = h / 20;
    if (_contents)
        _contents->zoomSlider->setDoubleValue(_zoomFactor);
    return h;
}

void QVLayerListModule::changingHeightOfItem(VHOutlineView&, WGOutlineItem*, double) {}

void QVLayerListModule::changedHeightOfItem(VHOutlineView&, WGOutlineItem*, double height)
{
    _zoomFactor = height / 20;
}

// --- The layers list's own questions

int QVLayerListModule::backgroundColorForRow(QVLayerListOutlineView&, long row)
{
    QVLayerNodeWrapper* w = wrapperAt(row);
    return w && w->objectManipulator() ? 1 : 0;
}

// Answers true where a click should work a control without changing the selection. This matters
// for editedRows: if a click on a box first selected just that row, a change to several selected
// rows would shrink to one.
bool QVLayerListModule::shouldIgnoreSelectionButKeepTrackingInColumn(QVLayerListOutlineView& outline,
                                                                      WGTableColumn* column)
{
    if (!column)
        return false;
    const std::string& id = column->identifier();
    if (id == "Show" || id == "Lock")
        return true;
    if (id != "Name" || !outline.currentEvent())
        return false;
    const ui::Point p = outline.convertFromWindow(outline.currentEvent()->locationInWindow);
    const long row = outline.rowAtPoint(p);
    const long col = outline.columnAtPoint(p);
    QVLayerNodeWrapper* w = wrapperAt(row);
    if (!w || col < 0)
        return false;
    const ui::Rect frame = outline.frameOfCellAtColumn(col, row);
    // buttonCellRect answers a rectangle for a button whether it is shown or not, so each hit is
    // paired with a test that the row really has masks, behaviours or effects. On an empty spot
    // the click selects as usual.
    if (_nameCell->buttonCellRect(frame, 0).contains(p) && w->hasMasks())
        return true;
    if (_nameCell->buttonCellRect(frame, 1).contains(p) && w->hasBehaviors())
        return true;
    if (_nameCell->buttonCellRect(frame, 2).contains(p) && w->hasEffects())
        return true;
    return false;
}

std::shared_ptr<ui::Menu> QVLayerListModule::contextMenuForItem(QVLayerListOutlineView&, WGOutlineItem* item,
                                                                int button)
{
    auto* w = static_cast<QVLayerNodeWrapper*>(item);
    if (!w)
        return nullptr;
    // The numbers are those of QVLayerNameStatusCell::Button: 0 mask, 1 behaviour, 2 filter.
    switch (button) {
    case 0:
        return w->getMasksMenu();
    case 1:
        return w->getBehaviorsMenu();
    case 2:
        return w->getEffectsMenu();
    default:
        return nullptr;
    }
}

void QVLayerListModule::showItemInViewer(WGOutlineItem* item)
{
    // The active viewer shows the row's object alone (or, already showing
    // it alone, returns to the camera it used before).
    auto* row = static_cast<QVLayerNodeWrapper*>(item);
    QVSceneNode* node = row ? row->sceneNode() : nullptr;
    // The canvas is looked up only for a row with a scene node, so the one null test below covers
    // a missing row, node and canvas.
    QVCanvasModule* canvas = node ? canvasModule() : nullptr;
    if (!canvas)
        return;
    canvas->isolateObject(node);
    redrawAll();
}

// --- Thumbnails

double QVLayerListModule::imageSize() const
{
    // The thumbnail's longer side in the outline's backing pixels.
    return 56 * WGViewConvertSizeToBacking(_outlineView.get(), ui::Size{1, 1}).height;
}

// The list's window draws in sRGB, as every interface image is.
KWColorSpaceHandle QVLayerListModule::viewColorSpace() const { return KWColorSpaceCache::sRGB(); }

// Called with an identifier and not a wrapper, so the row is searched for among those listed now.
// Only its preview cell is redrawn, and an object that is no longer shown is ignored.
void QVLayerListModule::imageReady(std::uint32_t objectID)
{
    if (!_outlineView || !_previewColumn)
        return;
    const long column = _outlineView->indexOfColumn(_previewColumn);
    for (long row = 0; row < _outlineView->numberOfRows(); ++row)
        if (QVLayerNodeWrapper* w = wrapperAt(row); w && w->nodeID() == objectID) {
            _outlineView->setNeedsDisplayInRect(_outlineView->frameOfCellAtColumn(column, row));
            return;
        }
}

// --- Notifications

void QVLayerListModule::notify(std::uint32_t flags)
{
    if (_queueNotifications) {
        _queuedNotificationFlags |= flags;
        return;
    }
    // This does not end the method: flags that arrive together are each looked at, so a rebuild
    // may be followed by a selection update and a redraw.
    if (flags & kQVNotifySceneChange)
        updateLayerList();
    bool redraw = false;
    if (flags & kQVNotifyChangeDone) {
        updatePreviews();
        redraw = true;
    }
    if (flags & kQVNotifyObjectChange) {
        updatePreviewBackground();
        updateSelection();
        redraw = true;
    }
    // During playback the previews follow the frames without a redraw per
    // frame.
    QVObjCDocument* document = qv_currentDocument();
    const bool playing = document && document->isPlayBack();
    // The three branches exclude one another, from the widest redraw to the narrowest. During
    // playback a time change skips this one, but a lock change or a redraw asked for above still
    // gets through the next.
    if ((flags & (kQVNotifyCurrentTime | kQVNotifySceneSettingsChange | kQVNotifyEnableChange)) && !playing) {
        updatePreviews();
        redrawAll();
    } else if ((flags & (kQVNotifyLockChange | kQVNotifyAudioLinkChange)) || redraw) {
        // For a change still in progress, repainting the opacity column is enough, and only if it
        // is shown.
        redrawAll();
    } else if ((flags & kQVNotifyChangeDelta) && _opacityOn && _opacityColumn && _outlineView) {
        _outlineView->setNeedsDisplayInRect(_outlineView->rectOfColumn(_outlineView->indexOfColumn(_opacityColumn)));
    }
}
