/*
 * Runs the text inspector: a switch at the top and a box that shows one of up to four panes, each
 * built when it is first needed. It keeps the list of text styles being edited and hands it to the
 * Format and Style panes whenever the selection, an undo or a notification may have changed it. An
 * edit passes through aboutToChangeChannel, which stops rendering and splits the style runs at the
 * selection, and then through channelChanged, which updates dependent rows and closes the capture.
 * Inspectors tell each other of new selections through a notification that carries its sender.
 */
#include <Letterloom/UI/QVTextInspectorController.h>

#include <Letterloom/UI/QVAutoTextFormatController.h>
#include <Letterloom/UI/QVAutoTextGeneratorController.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/QVAutoTextLayoutController.h>
#include <Letterloom/UI/QVAutoTextStyleController.h>
#include <Letterloom/UI/TXInputController.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextLayoutUndo.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVKitViews.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <pictora/RSNBRenderQueue.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <widgetry/WGSegmentedControl.h>

#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <mutex>

// These identifiers are compared with those of the current on-screen control, the current tool and
// the factories of channels and objects. They must stay equal to the ones registered there, or the
// checks below quietly give false.
const KWUUID QVTextInspectorController::kGlyphOSCClassID{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};
const KWUUID QVTextInspectorController::kTextToolClassID{0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u};
const KWUUID QVTextInspectorController::kExtrusionPropertiesFactoryID{0xBC4664E3u, 0xE7374F17u, 0x9254F4DEu,
                                                                      0x17B4BA42u};
const KWUUID QVTextInspectorController::kLayeredMaterialFactoryID{0xAEE0A639u, 0x27494ED1u, 0x9A9667C9u, 0xF83BADFDu};

namespace {

// Shared by all inspectors of the process, so a new one opens on the pane that was shown last.
int gLastPane = QVTextInspectorController::kFormatPane;

constexpr double kSwitchHeight = 28;
constexpr double kWidth = 300;

// False for a null object and for one without a factory, so callers need no test of their own.
bool factoryIs(const QVFactoryBase* object, const KWUUID& id)
{
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->getClassID() == id;
}

QVProjectWindowController* windowOf(QVDocument* document)
{
    if (!document || !document->getObjCDocument())
        return nullptr;
    // A document may have several windows, and the first one in the list stands for it.
    const auto controllers = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
    return controllers.empty() ? nullptr : controllers.front();
}

QVCanvasModule* canvasOf(QVDocument* document)
{
    QVProjectWindowController* window = windowOf(document);
    return window ? window->mainCanvasModule() : nullptr;
}

/// The inspector's view: the switch along the top, centred, and the box
/// below it filling the rest, the shown pane filling the box.
class TXTextInspectorView final : public QVFlippedView {
public:
    using QVFlippedView::QVFlippedView;
    void frameDidChange(const ui::Rect& old) override
    {
        // The base class goes first, so that layOut reads the new bounds.
        QVFlippedView::frameDidChange(old);
        layOut();
    }
    void layOut()
    {
        const ui::Rect b = bounds();
        // The switch is centred and never wider than the view. For a view of 300 and a switch of
        // 220 the left edge is at 40; for a view of 200 it is at 0 and the switch shrinks to 200.
        if (control)
            control->setFrame(
                ui::Rect(std::max(0.0, (b.width() - switchWidth) / 2), 4, std::min(switchWidth, b.width()), 22));
        if (box) {
            // A view lower than the switch gives the box a height of 0 and not a negative one.
            box->setFrame(ui::Rect(0, kSwitchHeight, b.width(), std::max(0.0, b.height() - kSwitchHeight)));
            for (const auto& shown : box->subviews())
                shown->setFrame(box->bounds());
        }
    }
    // These two pointers do not own the views, and they are null until init sets them. layOut
    // tests both, as a frame change may come earlier.
    ui::View* control = nullptr;
    ui::View* box = nullptr;
    /// Three panes' switch, or four's.
    double switchWidth = 220;
};

} // namespace

/// Hands the rows' edits to the inspector's hooks.
class QVTextInspectorController::Forwarder final : public QVViewCtlrRoot::Supervisor {
public:
    explicit Forwarder(QVTextInspectorController& owner) : _owner(owner) {}
    void aboutToChangeChannel(QVChannelBase* channel, QVViewControllerGroup*) override
    {
        _owner.beforeChangeFromRow(channel);
    }
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup*, const CMTime& time,
                        std::uint32_t qualifiers) override
    {
        _owner.channelChanged(channel, time, qualifiers);
    }

private:
    // A plain reference is enough because the inspector owns the forwarder and detaches it in its
    // destructor.
    QVTextInspectorController& _owner;
};

int QVTextInspectorController::lastPane() { return gLastPane; }
void QVTextInspectorController::setLastPane(int pane) { gLastPane = pane; }

int QVTextInspectorController::rememberedPane() const
{
    // The generator pane is not reopened, because not every inspector has one. A remembered value
    // other than Layout or Style leads to Format.
    return gLastPane == kLayoutPane ? kLayoutPane : gLastPane == kStylePane ? kStylePane : kFormatPane;
}

void QVTextInspectorController::rememberPane(int pane) { gLastPane = pane; }

// The base class is initialised before the members, so context.get() is read while context still
// holds the object that _pContext then takes over.
QVTextInspectorController::QVTextInspectorController(std::shared_ptr<YNBuildContext> context)
    : QVViewCtlrRoot(nullptr, context.get()), _pContext(std::move(context)),
      _forwarder(std::make_unique<Forwarder>(*this))
{
}

QVTextInspectorController::~QVTextInspectorController()
{
    // Both observers call back into this object, so they have to be removed before anything is
    // torn down.
    if (_selectionObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_selectionObserver);
    if (_undoObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_undoObserver);
    // An edit that is still open is closed here while the object is complete.
    endCapture();
    // The forwarder is a member and is destroyed before the base class, which must not keep a
    // pointer to it.
    setSupervisor(nullptr);
    // A layout pane released late keeps living a while without its layer.
    if (_pLayoutController && _pLayoutController->isDelayedRelease())
        if (std::unique_ptr<QVViewController> pane = removeController(_pLayoutController))
            QVAutoTextLayoutController::keepAlive(std::move(pane));
    // The generator pane gets the same treatment. removeController hands over the ownership, so
    // the pane is not destroyed with the remaining controllers.
    if (auto* generatorPane = dynamic_cast<QVAutoTextGeneratorController*>(_pGeneratorController))
        if (generatorPane->isDelayedRelease())
            if (std::unique_ptr<QVViewController> pane = removeController(generatorPane))
                QVAutoTextLayoutController::keepAlive(std::move(pane));
    // These pointers do not own the panes. Those not moved out above are released with the base
    // class's controllers.
    _pFormatController = nullptr;
    _pStyleController = nullptr;
    _pLayoutController = nullptr;
    _pGeneratorController = nullptr;
    _pCurrController = nullptr;
}

std::unique_ptr<QVTextInspectorController>
QVTextInspectorController::initWithSceneNodes(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate)
{
    // This variant makes a root context of its own. A caller that already has one uses the other
    // overload.
    auto context = std::make_shared<YNBuildContext>(false, KWString(QVTalvexBundleID()));
    context->setIsRoot(true);
    return initWithSceneNodes(nodes, delegate, std::move(context));
}

std::unique_ptr<QVTextInspectorController>
QVTextInspectorController::initWithSceneNodes(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate,
                                              std::shared_ptr<YNBuildContext> context)
{
    // The result is null for an empty list, for a missing context and when init fails, so callers
    // have to test it.
    if (nodes.empty() || !context)
        return nullptr;
    std::unique_ptr<QVTextInspectorController> controller;
    // The first node alone decides which class is made, although all nodes are edited.
    if (dynamic_cast<TXTextInput*>(nodes.front()))
        controller.reset(new TXInputController(std::move(context)));
    else
        controller.reset(new QVTextInspectorController(std::move(context)));
    if (!controller->init(nodes, delegate))
        return nullptr;
    return controller;
}

bool QVTextInspectorController::init(const std::vector<QVSceneNode*>& nodes, QVViewCtlrDelegate* delegate)
{
    // The delegate is set on the inspector and on the shared context before any pane is made,
    // since makePane hands both to the pane's constructor code.
    setDelegate(delegate);
    _pContext->setIsRoot(true);
    _pContext->setDelegate(delegate);
    _settingAssociatedStyles = false;
    _repeatStyleReassociation = false;
    if (nodes.empty())
        return false;
    _textList = nodes;
    // The first node must be a text layer. Later nodes that are not are kept in the list and
    // skipped wherever styles are collected.
    auto* layer = dynamic_cast<TXTextLayout*>(nodes.front());
    if (!layer) {
        rt::Log::error("Unable to load QVTextInspectorController nib");
        return false;
    }
    // The view: the switch above the box that holds the current pane.
    auto mainView = std::make_shared<TXTextInspectorView>(ui::Rect(0, 0, kWidth, 400));
    _pMainView = mainView;
    // The limit of 4 keeps the loop below within kTitles, and the limit of 1 leaves at least one
    // segment.
    const int panes = std::clamp(paneCount(), 1, 4);
    _pSegmentedControl = std::make_shared<WGSegmentedControl>(panes, ui::Rect(40, 4, kWidth - 80, 22));
    static const char* const kTitles[] = {"Text Inspector Format", "Text Inspector Style", "Text Inspector Layout",
                                          "Text Inspector Generator"};
    for (int i = 0; i < panes; ++i) {
        // The tag is the pane number. switchPane goes by the tag, while showPane and init select
        // the segment by pane number, so index, tag and pane constant have to agree.
        _pSegmentedControl->segment(i).tag = i;
        _pSegmentedControl->segment(i).width = 72;
        _pSegmentedControl->setLabel(QVLocalizedString(KWString(kTitles[i])).toUTF8(), i);
    }
    _pSegmentedControl->setTrackingMode(WGSegmentedControl::kSelectOne);
    _pSegmentedControl->setAction([this](WGSegmentedControl& sender) { switchPane(&sender); });
    _pBox = std::make_shared<QVFlippedView>(ui::Rect(0, kSwitchHeight, kWidth, 400 - kSwitchHeight));
    _pMainView->addSubview(_pSegmentedControl);
    _pMainView->addSubview(_pBox);
    mainView->control = _pSegmentedControl.get();
    mainView->box = _pBox.get();
    // The widths follow from the segments of 72: three take 216 of 220, four take 288 of 292.
    mainView->switchWidth = panes > 3 ? 292 : 220;
    mainView->layOut();
    setView(_pMainView);

    // _text has to be set before the first pane and styles come, because the calls below reach the
    // layer and its mutex through it.
    _text = layer;
    repointChannel(nodes.front()->getRootChannel(), false);
    setSupervisor(_forwarder.get());

    const int pane = rememberedPane();
    // Only the remembered pane is built now. switchPane makes the others when they are first
    // chosen.
    QVAutoTextInspectorController* made = makePane(pane, nodes.front());
    if (!made)
        return false;
    _pCurrController = made;

    std::vector<std::shared_ptr<TXTextStyle>> styles;
    // The styles of all selected layers are gathered, by text selection and not by glyph
    // selection.
    for (QVSceneNode* node : _textList)
        if (auto* text = dynamic_cast<TXTextLayout*>(node))
            collectStyles(*text, false, styles);
    // Forced, so that the pane just made receives its styles whatever the comparison with the
    // former list would say.
    setAssociatedStyles(styles, true);

    _pCurrController->notify(0x20);
    makeCurrent(_pCurrController);
    _pSegmentedControl->setBordered(false);
    _pSegmentedControl->setSelected(true, pane);

    // No sender is named, so the selections of other inspectors arrive too. textSelectionChanged
    // drops this inspector's own.
    _selectionObserver = rt::NotificationCenter::defaultCenter().addObserver(
        kTextSelectionChangedNotification, nullptr,
        [this](const rt::Notification& notification) { textSelectionChanged(notification); });
    _undoObserver = rt::NotificationCenter::defaultCenter().addObserver(
        kNtfyTextUndo, nullptr, [this](const rt::Notification&) { textRestoredByUndo(); });
    return true;
}

QVAutoTextInspectorController* QVTextInspectorController::makePane(int pane, QVSceneNode* node)
{
    // The panes share one context. It is marked as root again for each, so that a pane does not
    // depend on the state the one before it left behind.
    _pContext->setIsRoot(true);
    std::unique_ptr<QVAutoTextInspectorController> made;
    // A generator pane is made only when the inspector counts more panes than the generator's
    // number. Otherwise the request falls through to the Format pane.
    if (pane == kGeneratorPane && paneCount() > kGeneratorPane) {
        made = newGeneratorControllerWithSceneNode(node);
        if (!made)
            return nullptr;
        _pGeneratorController = made.get();
    } else if (pane == kLayoutPane) {
        auto layout = QVAutoInspectorController::makeWithNode<QVAutoTextLayoutController>(node, delegate(),
                                                                                            _pContext.get());
        _pLayoutController = layout.get();
        made = std::move(layout);
    } else if (pane == kStylePane) {
        auto style = QVAutoInspectorController::makeWithNode<QVAutoTextStyleController>(node, delegate(),
                                                                                         _pContext.get());
        _pStyleController = style.get();
        made = std::move(style);
    } else {
        auto format = newFormatControllerWithSceneNode(node);
        _pFormatController = format.get();
        made = std::move(format);
    }
    // The plain pointer is taken before the move, after which the ownership lies with the
    // controllers.
    QVAutoTextInspectorController* raw = made.get();
    addController(std::move(made), false);
    return raw;
}

std::unique_ptr<QVAutoTextInspectorController> QVTextInspectorController::newGeneratorControllerWithSceneNode(QVSceneNode*)
{
    // This class has no generator pane, so makePane reports failure for it. A subclass with a
    // fourth pane overrides this.
    return nullptr;
}

std::unique_ptr<QVAutoTextFormatController> QVTextInspectorController::newFormatControllerWithSceneNode(QVSceneNode* node)
{
    _pContext->setIsRoot(true);
    return QVAutoInspectorController::makeWithNode<QVAutoTextFormatController>(node, delegate(), _pContext.get());
}

void QVTextInspectorController::makeCurrent(QVAutoTextInspectorController* pane)
{
    _pCurrController = pane;
    // A copy of the list, since removing a view from the box changes the list itself.
    const auto shown = _pBox->subviews();
    for (const auto& view : shown)
        view->removeFromSuperview();
    // A null pane, or one without a view, leaves the box empty.
    if (std::shared_ptr<ui::View> main = pane ? pane->_pMainView : nullptr) {
        main->setFrame(_pBox->bounds());
        _pBox->addSubview(main);
    }
}

bool QVTextInspectorController::isPaneEnabled() const { return _pCurrController && _pCurrController->isEnabled(); }

void QVTextInspectorController::enable()
{
    if (_pCurrController)
        _pCurrController->enable();
}

void QVTextInspectorController::disable()
{
    if (_pCurrController)
        _pCurrController->disable();
}

double QVTextInspectorController::scrollOffset() const
{
    return _pCurrController ? _pCurrController->scrollOffset() : 0.0;
}

void QVTextInspectorController::scrollToOffset(double offset)
{
    if (_pCurrController)
        _pCurrController->scrollToOffset(offset);
}

// --- Which styles are edited ------------------------------------------------------------------------

QVDocument* QVTextInspectorController::document() const
{
    // The layer's own document comes first. The delegate's is used only when the layer is in no
    // scene, or in one without a document.
    QVScene* scene = _text ? _text->getScene() : nullptr;
    if (scene && scene->getDocument())
        return scene->getDocument();
    auto* yt = dynamic_cast<QVYtViewCtlrDelegate*>(delegate());
    return yt ? yt->document() : nullptr;
}

bool QVTextInspectorController::isGlyphControlCurrent()
{
    if (!dynamic_cast<QVYtViewCtlrDelegate*>(delegate()))
        return false;
    QVCanvasModule* canvas = canvasOf(document());
    return canvas && canvas->getCurrentOSCClass() == kGlyphOSCClassID;
}

bool QVTextInspectorController::useGlyphTool()
{
    if (!isGlyphControlCurrent())
        return false;
    QVCanvasModule* canvas = canvasOf(document());
    const QVTool* tool = canvas ? canvas->getCurrentTool() : nullptr;
    // With the glyph control current, no tool at all still counts as glyph editing. Only the text
    // tool rules it out, and styles are then taken from the text selection.
    return !tool || tool->getClassID() != kTextToolClassID;
}

void QVTextInspectorController::collectStyles(TXTextLayout& layer, bool glyph,
                                              std::vector<std::shared_ptr<TXTextStyle>>& out)
{
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    if (glyph) {
        layer.getGlyphSelectedStyles(styles);
    } else {
        const TXSelectionRange& selection = layer.getSelectionRange();
        layer.getStylesInRange(styles, KWRange{selection.min(), selection.max() - selection.min()});
    }
    // The styles are appended, so one vector can gather several layers in turn. Nothing removes a
    // style that appears twice.
    out.insert(out.end(), styles.begin(), styles.end());
}

std::vector<std::shared_ptr<TXTextStyle>> QVTextInspectorController::collectAllStyles()
{
    // Asked once for all layers, so that each of them is read by the same kind of selection.
    const bool glyph = useGlyphTool();
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    for (QVSceneNode* node : _textList)
        if (auto* layer = dynamic_cast<TXTextLayout*>(node))
            collectStyles(*layer, glyph, styles);
    return styles;
}

void QVTextInspectorController::setAssociatedStyles(const std::vector<std::shared_ptr<TXTextStyle>>& styles, bool force)
{
    // Without force, a list of the same size whose styles are all held already is taken as
    // unchanged, in whatever order it comes: B, A after A, B does nothing. This spares the rows a
    // needless new association.
    if (!force && styles.size() == _styles.size() &&
        std::all_of(styles.begin(), styles.end(), [this](const std::shared_ptr<TXTextStyle>& style) {
            return std::find(_styles.begin(), _styles.end(), style) != _styles.end();
        }))
        return;
    _settingAssociatedStyles = true;
    _repeatStyleReassociation = false;
    bool first = true;
    for (const std::shared_ptr<TXTextStyle>& style : styles) {
        // The first style replaces the former set and the others join it. An empty list sends no
        // reset, so the former styles stay.
        resetOrAddAssociatedStyle(style, first);
        first = false;
    }
    // didCreateNewMaterialLayerControllers sets this flag when new rows appear during the loop
    // above. They may have missed some of the styles, so the association is run again once the
    // loop is done.
    if (_repeatStyleReassociation) {
        _repeatStyleReassociation = false;
        reassociateAllStyles();
    }
    _settingAssociatedStyles = false;
}

void QVTextInspectorController::resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset)
{
    if (!style)
        return;
    bool heldOnlyHere = false;
    {
        std::unique_lock<QVLockingGroupMutex> lock;
        // With a layer, its group mutex is held while panes and list change, so that code taking
        // the same mutex does not see them half exchanged. The lock stays empty without one.
        if (_text)
            lock = std::unique_lock<QVLockingGroupMutex>(_text->getGroupMutex());
        // The panes get the style before the list changes. On a reset the Style pane lets go of
        // its former style, so the count below can show whether the list alone still holds it.
        if (_pFormatController)
            _pFormatController->resetOrAddAssociatedStyle(style, reset);
        if (_pStyleController)
            _pStyleController->resetOrAddAssociatedStyle(style, reset);
        if (reset) {
            for (const std::shared_ptr<TXTextStyle>& held : _styles) {
                // A count of 1 means that clearing the list destroys the style.
                if (held.use_count() == 1)
                    heldOnlyHere = true;
                held->setNoAbort();
            }
            _styles.clear();
        }
        _styles.push_back(style);
    }
    // Done after the block has released the mutex, so render jobs that wait for it are not held
    // up. It is needed only when a style was dropped for good.
    if (heldOnlyHere)
        RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_evalQueueID, true);
}

// Forced, so the rows are bound again even when the set of styles is the same.
void QVTextInspectorController::reassociateAllStyles() { setAssociatedStyles(collectAllStyles(), true); }

// --- Panes --------------------------------------------------------------------------------------------

void QVTextInspectorController::showPane(int pane)
{
    // A pane number without a segment is ignored and the shown pane stays.
    if (!_pSegmentedControl || pane < kFormatPane || pane >= _pSegmentedControl->segmentCount())
        return;
    for (int i = 0; i < _pSegmentedControl->segmentCount(); ++i)
        _pSegmentedControl->setSelected(i == pane, i);
    // Goes through the same method as a click on the switch, so the pane is built, remembered and
    // shown in the same way.
    switchPane(_pSegmentedControl.get());
}

void QVTextInspectorController::switchPane(WGSegmentedControl* sender)
{
    if (!sender)
        return;
    const int selected = sender->selectedSegment();
    if (selected < 0)
        return;
    const int tag = sender->segment(selected).tag;
    // Each of these pointers is null until its pane has been made. The casts give the branches one
    // common type.
    QVAutoTextInspectorController* pane =
        tag == kGeneratorPane && paneCount() > kGeneratorPane ? _pGeneratorController
        : tag == kLayoutPane                                  ? static_cast<QVAutoTextInspectorController*>(_pLayoutController)
        : tag == kStylePane                                   ? static_cast<QVAutoTextInspectorController*>(_pStyleController)
                                                              : static_cast<QVAutoTextInspectorController*>(_pFormatController);
    if (!pane) {
        if (!_text)
            return;
        pane = makePane(tag, _text);
        if (!pane)
            return;
        // A pane made now has missed the earlier associations, so it is updated and enabled first
        // and then receives all styles by force. If it cannot be made, the method has already
        // returned and the former pane stays current.
        pane->update();
        pane->enable();
        _pCurrController = pane;
        setAssociatedStyles(collectAllStyles(), true);
        if (_pStyleController)
            _pStyleController->update();
        if (_pFormatController)
            _pFormatController->updateLayoutControllers(_textList);
    } else {
        _pCurrController = pane;
        // The shown pane goes to the end of the controllers.
        if (std::unique_ptr<QVViewController> held = removeController(pane))
            addController(std::move(held), false);
    }
    rememberPane(tag);
    // The steps are the same for a new and a known pane: it learns of the change and settles its
    // enabled state before its view appears in the box.
    _pCurrController->notify(0x20);
    _pCurrController->updateEnableState();
    makeCurrent(_pCurrController);
}

// --- Around each edit ---------------------------------------------------------------------------------

void QVTextInspectorController::startCapture(QVChannelBase* channel, QVScene* scene) { _capture.start(channel, scene); }

void QVTextInspectorController::endCapture() { _capture.end(); }

void QVTextInspectorController::aboutToChangeChannel(QVChannelBase* channel, bool)
{
    // The base class hears of the change first, even when the channel is null.
    QVViewCtlrRoot::aboutToChangeChannel(channel);
    if (!channel)
        return;
    QVDocument* doc = document();
    // A capture is opened only if none is open, so several announcements before one channelChanged
    // share a single capture. It needs the delegate type tested here; other delegates get none.
    if (dynamic_cast<QVYtViewCtlrDelegate*>(delegate()) && !_capture.isOpen())
        startCapture(channel, doc ? doc->getScene() : (_text ? _text->getScene() : nullptr));
    QVObjectManipulator* object = channel->getObjectManipulator();
    if (object) {
        // The object is marked as changed and rendering is stopped before the new value is
        // written, so no render job reads it halfway.
        object->dirty();
        abortAndWait();
    }
    // The extrusion properties by factory, or by kind (a text style's keep
    // the folder factory they were saved with).
    if (factoryIs(channel, kExtrusionPropertiesFactoryID) || dynamic_cast<QV3DExtrusionProperties*>(channel))
        return;
    if (!_text)
        return;
    if (doc && doc->getScene()) {
        // The layer is looked up by ID in the document's scene. For a text generator all
        // characters are selected, so that the edit reaches the complete text.
        auto* node = dynamic_cast<TXTextLayout*>(doc->getScene()->getObject(_text->getObjectID()));
        if (node && node->isTextGenerator())
            node->setSelection(0, node->getLength());
    }
    const bool textTool = delegate() && delegate()->isTextToolActive(this);
    const bool glyph = isGlyphControlCurrent();
    const bool layered = factoryIs(object, kLayeredMaterialFactoryID);
    if (textTool || glyph) {
        // Every selected layer, not only the first: the edit reaches the
        // selected characters of each.
        std::vector<std::shared_ptr<TXTextStyle>> styles;
        for (QVSceneNode* node : _textList) {
            auto* layer = dynamic_cast<TXTextLayout*>(node);
            if (!layer)
                continue;
            const TXSelectionRange& selection = layer->getSelectionRange();
            const KWRange range{selection.min(), selection.max() - selection.min()};
            // Splitting gives the selected characters a style run of their own. If one run covers
            // 0 to 10 and 3 to 7 is selected, the edit can then change 3 to 7 without its
            // neighbours. An empty selection needs no split.
            if (textTool && range.length > 0)
                layer->splitStyleRunsInRange(range);
            // Each selected glyph becomes a range of length 1. The loop walks a copy of the
            // selection, so that splitting runs cannot disturb it.
            if (glyph)
                for (std::uint32_t offset : std::vector<std::uint32_t>(layer->getGlyphSelection()))
                    layer->splitStyleRunsInRange(KWRange{offset, 1});
            collectStyles(*layer, glyph, styles);
        }
        // Splitting may have made new styles, so they are associated before the edit. A material
        // edit forces this even for an unchanged set.
        setAssociatedStyles(styles, layered);
        // Tells the other inspectors about the selection. This one is named as sender and so
        // ignores it.
        postTextSelection(this);
    }
    // Comes last, so that the material summary hears of the change when the rows already show the
    // styles that will be edited.
    if (layered && _pStyleController)
        _pStyleController->aboutToChangeMaterialChannel(channel);
}

void QVTextInspectorController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    // The panes keep their dependent rows consistent.
    for (QVAutoTextInspectorController* pane :
         {static_cast<QVAutoTextInspectorController*>(_pFormatController),
          static_cast<QVAutoTextInspectorController*>(_pStyleController),
          static_cast<QVAutoTextInspectorController*>(_pLayoutController)})
        if (pane && channel)
            pane->channelChanged(channel, time, qualifiers);
    if (_text && channel) {
        // The margins and the scale setting affect where lines break, so all paragraphs have to be
        // laid out again.
        if (channel == &_text->getLeftMarginChannel() || channel == &_text->getRightMarginChannel() ||
            channel == &_text->getTopMarginChannel() || channel == &_text->getBottomMarginChannel() ||
            channel->getID() == TXTextLayout::kScaleAffectsLayoutID)
            _text->setAllParagraphsDirty();
        if (channel == &_text->getLayoutMethodChannel() && _pFormatController)
            _pFormatController->enableDisableUI(_text->getLayoutMethodChannel().getValueAsInt(kCMTimeZero));
    }
    // Closed last, so that values the panes write in response, such as the Style pane's
    // environment normalization, still belong to the same captured edit.
    endCapture();
}

void QVTextInspectorController::notify(std::uint32_t flags)
{
    if (_pCurrController)
        _pCurrController->notify(flags);
    // The Layout and Format panes hear of it even when they are not shown, and the comparison
    // keeps the current pane from being told twice. The Style pane is told only while it is
    // current.
    if (_pLayoutController && _pLayoutController != static_cast<QVAutoTextInspectorController*>(_pCurrController))
        _pLayoutController->notify(flags);
    if (_pFormatController && _pFormatController != static_cast<QVAutoTextInspectorController*>(_pCurrController))
        _pFormatController->notify(flags);
    if (!_text)
        return;
    // One of the bits 0x200000, 0x40 and 0x20 is enough to gather the styles anew before the panes
    // update. 0xc holds none of them and leaves the association as it is.
    if (flags & 0x200060) {
        reassociateAllStyles();
        if (_pFormatController)
            _pFormatController->updateLayoutControllers(_textList);
        update();
    } else if (flags & 0x20) {
        update();
    }
    if (flags & 0x20802c)
        syncFontPanelIfNeeded(false);
}

void QVTextInspectorController::textSelectionChanged(const rt::Notification& notification)
{
    // aboutToChangeChannel and willChangeMaterial post this notification themselves after
    // associating the styles, so the inspector's own posts need no second round.
    if (notification.object == this || !_text)
        return;
    setAssociatedStyles(collectAllStyles(), true);
    update();
}

void QVTextInspectorController::textRestoredByUndo()
{
    if (!_text)
        return;
    // An undo can put other style objects in place of the edited ones, so the list is collected
    // again and bound by force.
    reassociateAllStyles();
    if (_pFormatController)
        _pFormatController->updateLayoutControllers(_textList);
    update();
}

void QVTextInspectorController::update()
{
    if (_pCurrController)
        _pCurrController->update();
}

void QVTextInspectorController::postTextSelection(QVTextInspectorController* controller)
{
    PostTextSelectionNotification(controller);
}

void PostTextSelectionNotification(QVTextInspectorController* controller)
{
    rt::NotificationCenter::defaultCenter().post(QVTextInspectorController::kTextSelectionChangedNotification,
                                                 controller);
}

// --- Font panel --------------------------------------------------------------------------------------

void QVTextInspectorController::syncFontPanelIfNeeded(bool force)
{
    // force skips only the test for a visible panel. Without a layer there is still nothing to do.
    if (!_text || (!force && !isFontPanelVisible()))
        return;
    // No system font panel: the font and shadow are worked out and dropped.
    const CMTime time = delegate() ? delegate()->currentTimeForChannel(channel()) : kCMTimeZero;
    bool mixed = false;
    std::shared_ptr<TXTextStyle> style = _text->getCurrentSelectionStyle(&mixed);
    (void)getNSFontForStyle(style.get(), time);
    (void)newNSShadowForStyle(style.get(), time);
}

std::optional<QVTextInspectorController::Font> QVTextInspectorController::getNSFontForStyle(TXTextStyle* style,
                                                                                             const CMTime& time)
{
    // There is no font for a null style or for a style without a face, and the caller gets an
    // empty optional.
    if (!style)
        return std::nullopt;
    std::shared_ptr<QVFontFace> face = style->getFontFace();
    if (!face)
        return std::nullopt;
    return Font{face->getSaveName(), static_cast<double>(style->getSize(time))};
}

std::unique_ptr<QVTextInspectorController::Shadow> QVTextInspectorController::newNSShadowForStyle(TXTextStyle* style,
                                                                                                  const CMTime& time)
{
    if (!style)
        return nullptr;
    QVChannelFolder* folder = style->getAttributeFolder(TXTextStyle::kDropShadow);
    // A drop shadow that is switched off gives null, the same as no style at all.
    if (!folder || !folder->isEnabled())
        return nullptr;
    auto shadow = std::make_unique<Shadow>();
    const KWColor c = style->getColorChannel(TXTextStyle::kDropShadow)->getColor(time);
    const double opacity = style->getOpacityChannel(TXTextStyle::kDropShadow).getValueAsDouble(time);
    // The shadow's opacity channel supplies the alpha, in place of the one in the colour.
    shadow->color = KWColor(c.getRed(), c.getGreen(), c.getBlue(), static_cast<float>(opacity), c.getColorSpace());
    const double distance = style->getDropShadowDistanceChannel().getValueAsDouble(time);
    const double angle = style->getDropShadowAngleChannel().getValueAsDouble(time);
    // Distance and angle become an offset, with the angle in radians: distance 10 at angle 0 gives
    // (10, 0), and at a quarter turn (0, 10).
    shadow->offsetX = distance * std::cos(angle);
    shadow->offsetY = distance * std::sin(angle);
    // Only the horizontal blur is used, as the result has a single radius.
    shadow->blurRadius = style->getBlurChannel(TXTextStyle::kDropShadow).getX().getValueAsDouble(time);
    return shadow;
}

// --- Material controls --------------------------------------------------------------------------------

void QVTextInspectorController::willChangeMaterial()
{
    // Rendering is stopped before the materials and style runs are touched.
    abortAndWait();
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    for (QVSceneNode* node : _textList) {
        auto* layer = dynamic_cast<TXTextLayout*>(node);
        if (!layer)
            continue;
        // The step keeps the styles' materials and assignment modes besides
        // the text: a mode change replaces materials, an edit of a layer
        // changes one in place.
        if (QVScene* scene = layer->getScene())
            if (QVDocument* doc = scene->getDocument()) {
                const KWString name = QVLocalizedString(KWString("Undo Material Change"));
                // Each layer in a document gets an undo step of its own. It is made before the
                // runs are split below, so it keeps the state from before the split.
                doc->addToUndo(new TXMaterialChangeUndo(layer, kQVUndoState, name), name);
            }
        const TXSelectionRange& selection = layer->getSelectionRange();
        const KWRange range{static_cast<std::uint32_t>(selection.min()),
                            static_cast<std::uint32_t>(selection.max() - selection.min())};
        if (range.length > 0)
            layer->splitStyleRunsInRange(range);
        collectStyles(*layer, false, styles);
    }
    // Not forced, so if splitting brought no new styles the rows keep their association.
    setAssociatedStyles(styles, false);
    postTextSelection(this);
}

void QVTextInspectorController::didChangeMaterial(bool full)
{
    for (QVSceneNode* node : _textList) {
        if (!dynamic_cast<TXTextLayout*>(node))
            continue;
        QVChannelBase* root = node->getRootChannel();
        // A material change has no single channel to report, so the layer's root stands for it.
        // This also closes a capture that is still open.
        channelChanged(root, delegate() ? delegate()->currentTimeForChannel(root) : kCMTimeZero, 0);
    }
    postTextSelection(this);
    // Both values hold 0xc. A full change adds 0x80010, which contains the 0x80000 that rebuilds
    // the inspector.
    if (QVDocument* doc = document())
        doc->postNotification(full ? 0x8001c : 0xc);
}

void QVTextInspectorController::rebuildInspector()
{
    // Posts the same flags as a full material change, without reporting a changed channel. Nothing
    // happens outside a document.
    if (QVDocument* doc = document())
        doc->postNotification(0x8001c);
}

void QVTextInspectorController::didCreateNewMaterialLayerControllers()
{
    // New material rows may be created in the middle of setAssociatedStyles. Starting another
    // association there would interfere with its loop, so only the wish is noted and the loop's
    // end fulfils it. At other times the styles are associated at once.
    if (_settingAssociatedStyles)
        _repeatStyleReassociation = true;
    else
        reassociateAllStyles();
}
