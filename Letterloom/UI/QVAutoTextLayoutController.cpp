/*
 * Builds the Layout pane and keeps its rows in step with the layer's layout method, path shape and
 * rendering switches. buildUI sets _text, creates the bricks, stores pointers to the rows and
 * applies the enabling and hiding rules once; later channelChanged answers edits and notify
 * answers notification flags. A new path shape, or path points changed elsewhere, is not patched
 * into the rows: delayedRelease clears _text and a notification goes out, after which the handlers
 * skip their layer work. keepAlive can then hold the old pane in a static list for ten seconds.
 */
#include <Letterloom/UI/QVAutoTextLayoutController.h>

#include <Letterloom/UI/TXTextPathVerticesController.h>

#include <Letterloom/UI/TXLayoutMethodController.h>
#include <Letterloom/UI/TXTabStopsViewController.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <ui/View.h>

#include <list>

namespace {

using TL = TXTextLayout;

/// The controls that only some path shapes use.
constexpr std::uint32_t kShapeRows[] = {TL::kPathTypeID,     TL::kCircleRadiusID,  TL::kRectSizeID,
                                        TL::kWaveStartID,    TL::kWaveEndID,       TL::kWaveAmplitudeID,
                                        TL::kWaveFrequencyID, TL::kWavePhaseID,    TL::kWaveDampingID,
                                        TL::kShapeRefID,     TL::kPathAlignToShapeID};

// Created on first use and shared by all panes of the program; the list owns what it holds.
std::list<std::unique_ptr<QVViewController>>& heldPanes()
{
    static std::list<std::unique_ptr<QVViewController>> panes;
    return panes;
}

// Reads the value at time zero, whatever the current time. A null channel, or one that is no
// QVChannel, reads as 0, so a missing path shape is treated like shape 0.
int layoutValueOf(QVChannelBase* channel)
{
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value ? value->getValueAsInt(kCMTimeZero) : 0;
}

// Null rows are accepted because appendRow answers null for a channel without a row, which lets
// the rules below run without testing each one.
void layoutSetEnabled(QVViewController* row, bool on)
{
    if (!row)
        return;
    if (on)
        row->enable();
    else
        row->disable();
}



} // namespace

QVAutoTextLayoutController::~QVAutoTextLayoutController()
{
    // The observer's callback captures this, so it has to go before the pane does. A zero id means
    // that none was registered or that delayedRelease has already removed it.
    if (_methodObserver)
        rt::NotificationCenter::defaultCenter().removeObserver(_methodObserver);
    _text = nullptr;
}

QVChannelBase* QVAutoTextLayoutController::getRootChan(QVSceneNode* node)
{
    return node ? node->getRootChannel() : nullptr;
}

QVChannelBase* QVAutoTextLayoutController::layerChannel(std::uint32_t id) const
{
    // Searches the layer's whole channel tree on each call. The answer can be null, which
    // appendRow and layoutValueOf accept.
    return _text ? TXChannelWithID(_text->getRootChannel(), id) : nullptr;
}

QVChannelBase* QVAutoTextLayoutController::activePathChannel() const
{
    if (!_text)
        return nullptr;
    // Shape 0 selects the line path and every other value the loop path, so shape 3 also answers
    // the loop path although buildUI gives vertex rows only to shapes 0 and 1.
    return layerChannel(layoutValueOf(layerChannel(TL::kPathShapeID)) != 0 ? TL::kLoopPathID : TL::kLinePathID);
}

void QVAutoTextLayoutController::buildUI(QVSceneNode* node, YNBuildContext* context)
{
    // A node that is no text layout leaves _text null and the pane empty.
    _text = dynamic_cast<TXTextLayout*>(node);
    if (!_text)
        return;
    repointChannel(node->getRootChannel(), false);
    QVChannelBase* root = node->getRootChannel();
    // The paragraph index and tab count are remembered so that notify can tell when the cursor has
    // moved to another paragraph or a tab was added or removed.
    _currentPara = _text->getCurrentParagraphStyleIndex();
    _numTabs = static_cast<unsigned>(_text->getTabs().size());

    buildUIBrick(QVLocalizedString(KWString("Text Layout Controls Header")), root, context,
                 [&](QVViewControllerGroup& g) {
                     auto method = std::make_unique<TXLayoutMethodController>(&_text->getLayoutMethodChannel(), _text, context);
                     // The raw pointer is taken before the move; the group owns the controller
                     // afterwards.
                     _layoutMethodCtrl = method.get();
                     g.addController(std::move(method), true);
                     _directionCtrl = appendRow(g, &_text->getDirectionChannel(), context);
                     _scaleToMargins = appendRow(g, layerChannel(TL::kScaleToMarginsID), context);
                     _cropToMargins = appendRow(g, layerChannel(TL::kCropToMarginsID), context);
                 });
    buildUIBrick(QVLocalizedString(KWString("Text Rendering Header")), root, context, [&](QVViewControllerGroup& g) {
        _flattenCtrl = appendRow(g, layerChannel(TL::kFlattenID), context);
        _renderSpaceCtrl = appendRow(g, layerChannel(TL::kRenderSpaceID), context);
        _faceCameraCtrl = appendRow(g, layerChannel(TL::kFaceCameraID), context);
    });
    buildUIBrick(QVLocalizedString(KWString("Text Behavior Controls Header")), root, context,
                 [&](QVViewControllerGroup& g) {
                     appendRow(g, layerChannel(TL::kAnchorPointID), context);
                     appendRow(g, layerChannel(TL::kAnchorPositionID), context);
                     appendRow(g, layerChannel(TL::kAnchorPointPositionID), context);
                     g.setIsLevelOneBrick(true);
                 });
    appendRow(*this, layerChannel(TL::kTypeOnFolderID), context);

    // Must come before the path brick, because the loop there builds rows only for channels whose
    // hidden flag this call has cleared.
    showHidePathChannels(layoutValueOf(layerChannel(TL::kPathShapeID)));

    // The context is shared with the caller, so its two display switches are saved here and put
    // back after the last brick.
    const bool indicator = context->shouldDisplayAnimIndicator();
    const bool menu = context->shouldDisplayParameterMenu();
    QVChannelBase* pathFolder = &_text->getPathFolder();
    _pathCtrl = buildUIBrick(pathFolder->getName(), pathFolder, context, [&](QVViewControllerGroup& g) {
        // The switches are off for the path shape row alone; the rows after it get the caller's
        // values again.
        context->setShouldDisplayAnimIndicator(false);
        context->setShouldDisplayParameterMenu(false);
        appendRow(g, layerChannel(TL::kPathShapeID), context);
        context->setShouldDisplayAnimIndicator(indicator);
        context->setShouldDisplayParameterMenu(menu);
        for (std::uint32_t id : kShapeRows) {
            QVChannelBase* channel = layerChannel(id);
            // Channels hidden for this shape get no row at all: shape 2 builds the circle radius
            // row and none of the other shape rows. This is why a change of shape needs a new pane
            // and not just new flags.
            if (channel && !channel->testFlag(kQVChannelFlagHiddenForNow))
                appendRow(g, channel, context);
        }
        appendRow(g, layerChannel(TL::kPathOffsetID), context);
        _wrapAroundCtrl = appendRow(g, layerChannel(TL::kPathWrapAroundID), context);
        _insidePathCtrl = appendRow(g, layerChannel(TL::kPathInsidePathID), context);
        _alignToPathCtrl = appendRow(g, layerChannel(TL::kPathAlignToPathID), context);
        const int shape = layoutValueOf(layerChannel(TL::kPathShapeID));
        // The path's own points, one row per vertex.
        if (QVChannelBase* path = activePathChannel(); path && (shape == 0 || shape == 1)) {
            auto vertices = std::make_unique<TXTextPathVerticesController>(path, context);
            vertices->build(context);
            // Kept so that the list can be twiddled below, once the whole path brick has been
            // made.
            _pVerticesController = vertices.get();
            g.addController(std::move(vertices), true);
        }
    });
    // The vertex list opens or stays closed as its path was left.
    if (_pVerticesController)
        _pVerticesController->twiddle();
    // The margin rows show both the indicator and the menu, whatever the caller had chosen.
    context->setShouldDisplayAnimIndicator(true);
    context->setShouldDisplayParameterMenu(true);
    _marginsCtrl = buildUIBrick(QVLocalizedString(KWString("Text Margins Header")), root, context,
                                [&](QVViewControllerGroup& g) {
                                    _leftMarginCtrl = appendRow(g, &_text->getLeftMarginChannel(), context);
                                    _rightMarginCtrl = appendRow(g, &_text->getRightMarginChannel(), context);
                                    _topMarginCtrl = appendRow(g, &_text->getTopMarginChannel(), context);
                                    _bottomMarginCtrl = appendRow(g, &_text->getBottomMarginChannel(), context);
                                    g.setIsLevelOneBrick(true);
                                });
    if (_marginsCtrl)
        _marginsCtrl->setIsTargetingSubctlrChans(true, true);
    context->setShouldDisplayAnimIndicator(false);
    context->setShouldDisplayParameterMenu(false);
    if (QVChannelBase* paragraphs = layerChannel(TL::kParagraphStyleFolderID))
        _tabFolderCtrl = buildUIBrick(QVLocalizedString(KWString("Text Layout Tab Inspector View")), paragraphs,
                                      context, [&](QVViewControllerGroup& g) {
                                          auto tabs = std::make_unique<TXTabStopsViewController>(paragraphs, _text, context);
                                          _tabStopsViewCtrl = tabs.get();
                                          tabs->indent();
                                          tabs->setIsLevelOneBrick(true);
                                          g.addController(std::move(tabs), true);
                                      });
    // Gives the caller its own settings back, after the margin and tab bricks forced them on and
    // off.
    context->setShouldDisplayAnimIndicator(indicator);
    context->setShouldDisplayParameterMenu(menu);

    // The first pass of the rules waits until the rows exist, because they work through the stored
    // row pointers and skip null ones.
    interlockMarginChannels(nullptr);
    enableDisableLayoutUI(_text->getLayoutMethod());
    _updateOnFlattenChange();
    _updateOnFaceCameraChange();
    // The callback ignores the notification's content and reads the method from this pane's own
    // layer.
    _methodObserver = rt::NotificationCenter::defaultCenter().addObserver(
        TXLayoutMethodController::kLayoutMethodChangedNotification, nullptr,
        [this](const rt::Notification&) { layoutMethodChanged(); });
}

void QVAutoTextLayoutController::interlockMarginChannels(QVChannelBase*)
{
    // The channel argument plays no part; each call hands the work to the layer as a whole.
    if (_text)
        _text->interlockMargins(false);
}

// Sets a baseline first and then refines it by method. Method 0 leaves only flatten on; 1 adds
// margins, scaling and tabs; 2 has the path and flatten; 3 has margins, scaling and tabs; 4 has
// margins and scaling only.
void QVAutoTextLayoutController::enableDisableLayoutUI(int method)
{
    if (!_text)
        return;
    layoutSetEnabled(_flattenCtrl, true);
    layoutSetEnabled(_tabFolderCtrl, true);
    layoutSetEnabled(_scaleToMargins, true);
    // Cropping starts off, and only method 1 can turn it on further down.
    layoutSetEnabled(_cropToMargins, false);
    if (_flattenCtrl)
        setChannelRowHidden(_flattenCtrl->channel(), _text->is3D());
    // A method outside 0 to 4 keeps the baseline: flatten, tabs and scaling on, cropping off, and
    // the path and margin rows as they were.
    if (method < 0 || method > 4)
        return;
    const bool path = method == 2;
    const bool margins = method == 1 || method == 3 || method == 4;
    const bool tabs = method == 1 || method == 3;
    const bool flatten = method <= 2;
    layoutSetEnabled(_pathCtrl, path);
    for (QVViewController* margin : {_leftMarginCtrl, _rightMarginCtrl, _topMarginCtrl, _bottomMarginCtrl})
        layoutSetEnabled(margin, margins);
    layoutSetEnabled(_tabFolderCtrl, tabs);
    layoutSetEnabled(_scaleToMargins, margins);
    layoutSetEnabled(_flattenCtrl, flatten);
    // Cropping needs a flattened layer and none of the three scaling modes; a single active one
    // keeps the row off.
    if (method == 1)
        layoutSetEnabled(_cropToMargins, _text->isFlattened() && !_text->shouldScaleToBothMargins() &&
                                       !_text->shouldScaleToLRMargins() && !_text->shouldScaleToTBMargins());
    // Decided only for the path method, since the whole path brick is disabled for the others.
    if (path)
        layoutSetEnabled(_insidePathCtrl, !_text->isVerticalLayout());
}

// Works on the channels' flags and doesn't restack any rows, unlike setChannelRowHidden. buildUI
// calls it before the path rows exist and then reads the flags.
void QVAutoTextLayoutController::showHidePathChannels(int shape)
{
    // Everything is hidden first, so each case below lists only what its shape needs and nothing
    // stays visible from the previous shape.
    for (std::uint32_t id : kShapeRows)
        if (QVChannelBase* channel = layerChannel(id))
            channel->setFlag(kQVChannelFlagHiddenForNow, true);
    layoutSetEnabled(_wrapAroundCtrl, false);
    auto show = [this](std::uint32_t id) {
        if (QVChannelBase* channel = layerChannel(id))
            channel->setFlag(kQVChannelFlagHiddenForNow, false);
    };
    switch (shape) {
    case 0:
    case 1:
        show(TL::kPathTypeID);
        if (shape == 0)
            layoutSetEnabled(_wrapAroundCtrl, true);
        break;
    case 2:
        show(TL::kCircleRadiusID);
        break;
    case 3:
        show(TL::kRectSizeID);
        break;
    case 4:
        // Shape 4 shows these six of the eleven shape rows; the other five stay hidden.
        for (std::uint32_t id : {TL::kWaveStartID, TL::kWaveEndID, TL::kWaveAmplitudeID, TL::kWaveFrequencyID,
                                 TL::kWavePhaseID, TL::kWaveDampingID})
            show(id);
        layoutSetEnabled(_wrapAroundCtrl, true);
        break;
    case 5:
        show(TL::kShapeRefID);
        show(TL::kPathAlignToShapeID);
        break;
    // An unknown shape leaves all the shape rows hidden.
    default:
        break;
    }
}

// A flattened layer hides the render space and face camera rows; switching flatten off shows them
// again.
void QVAutoTextLayoutController::_updateOnFlattenChange()
{
    if (!_text)
        return;
    const bool flat = _text->isFlattened();
    for (QVViewController* row : {_renderSpaceCtrl, _faceCameraCtrl})
        if (row)
            setChannelRowHidden(row->channel(), flat);
}

// Any non-zero face camera value hides the align-to-path row. The row is made with the path brick,
// so buildUI calls this after that brick.
void QVAutoTextLayoutController::_updateOnFaceCameraChange()
{
    if (!_text)
        return;
    if (_alignToPathCtrl)
        setChannelRowHidden(_alignToPathCtrl->channel(), layoutValueOf(layerChannel(TL::kFaceCameraID)) != 0);
}

// Finds the document through the delegate, not through the layer, and notifies the canvas of its
// first window only. Without a suitable delegate, document, window or canvas nothing happens.
void QVAutoTextLayoutController::refreshCanvasTool()
{
    auto* yt = dynamic_cast<QVYtViewCtlrDelegate*>(delegate());
    QVDocument* document = yt ? yt->document() : nullptr;
    if (!document || !document->getObjCDocument())
        return;
    const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
    if (QVCanvasModule* canvas = windows.empty() ? nullptr : windows.front()->mainCanvasModule())
        canvas->postNotification(0x20, false);
}

// Goes to the scene's document when there is one, otherwise through the pane's own
// postNotification. After delayedRelease _text is null, so the second way is taken.
void QVAutoTextLayoutController::postDocument(std::uint32_t flags)
{
    QVScene* scene = _text ? _text->getScene() : nullptr;
    if (QVDocument* document = scene ? scene->getDocument() : nullptr)
        document->postNotification(flags);
    else
        postNotification(flags);
}

void QVAutoTextLayoutController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    if (!_text || !channel)
        return;
    interlockMarginChannels(channel);
    const std::uint32_t id = channel->getID();
    // Identifiers are compared only for channels this layer manipulates, because a channel of
    // another object could carry the same number.
    const bool own = channel->getObjectManipulator() == _text;
    if (own && channel == &_text->getLayoutMethodChannel()) {
        _text->updateHiddenChannels(true);
        enableDisableLayoutUI(_text->getLayoutMethod());
        refreshCanvasTool();
    } else if (own && id == TL::kScaleToMarginsID) {
        _text->dirty();
        _text->setAllParagraphsDirty();
        refreshCanvasTool();
    } else if (own && id == TL::kRenderSpaceID) {
        _text->updateHiddenChannels(true);
    } else if (own && id == TL::kPathTypeID) {
        const int value = layoutValueOf(channel);
        // Value 0 becomes path type 4 and value 1 becomes 12; any other value leaves the path type
        // alone.
        if (value == 0)
            _text->setPathType(4);
        else if (value == 1)
            _text->setPathType(12);
    } else if (own && id == TL::kPathShapeID) {
        _text->setPathShape(static_cast<unsigned>(layoutValueOf(channel)));
        // Comes after setPathShape, which still needs _text. The return below leaves the base
        // class out, as the pane has no layer any more.
        delayedRelease();
        postDocument(0x80008);
        return;
    } else if (own && channel == &_text->getDirectionChannel()) {
        _text->dirty();
        _text->setAllParagraphsDirty();
        refreshCanvasTool();
        // Method 2 is the path layout. Points the user has edited are kept; an untouched path
        // loses its keypoints, and the current method is then set again.
        if (_text->getLayoutMethod() == 2 && !_text->isTextPathModified()) {
            _text->deletePathKeypoints();
            _text->setLayoutMethod(_text->getLayoutMethod());
        }
    } else if (own && id == TL::kFlattenID) {
        _text->updateHiddenChannels(true);
        _updateOnFlattenChange();
        postDocument(0x80008);
    } else if (own && id == TL::kFaceCameraID) {
        _text->updateHiddenChannels(true);
        _updateOnFaceCameraChange();
        postDocument(0x80008);
    } else if (QVChannelBase* path = activePathChannel(); path && (channel == path || channel->isDescendantOf(path))) {
        _text->setTextPathModified(true);
    }
    // The base class hears of every change that gets this far, including those already handled
    // above.
    QVAutoTextInspectorController::channelChanged(channel, time, qualifiers);
}

void QVAutoTextLayoutController::notify(std::uint32_t flags)
{
    // The base class is served first, even when the pane has been released and has no layer.
    QVAutoTextInspectorController::notify(flags);
    if (!_text)
        return;
    QVScene* scene = _text->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    QVChannelBase* path = activePathChannel();
    // Needs the document's notification manager; without one the path counts as unchanged.
    const bool pathModified = manager && path && manager->wasChannelModified(path);
    if ((flags & 0x1000000) && pathModified) {
        // The path's points changed elsewhere: the path rows are built anew.
        delayedRelease();
        // Uses the document looked up before delayedRelease cleared _text, so the request still
        // reaches it.
        if (document)
            document->postNotification(0x80000);
        // The code below uses _text, which is null by now, so leaving here is required.
        return;
    }
    if ((flags & 0xc) && document && pathModified)
        _text->dirty();
    // One of the three bits is enough: 0x80008 passes through its 0x8, while 0x80000, posted
    // below, shares no bit with the mask and doesn't enter this branch again.
    if (flags & 0x200028) {
        // The paragraph at the cursor, or its tab count, changed: rebuild.
        const unsigned para = _text->getCurrentParagraphStyleIndex();
        const unsigned tabs = static_cast<unsigned>(_text->getTabs().size());
        // The remembered values are not updated here; buildUI takes fresh ones when the pane is
        // built anew.
        if (para != _currentPara || tabs != _numTabs) {
            postDocument(0x80000);
            // The tab rows go at once, since they may no longer match the paragraph's tabs.
            if (_tabStopsViewCtrl)
                _tabStopsViewCtrl->deleteTabControllers();
        }
    }
    // Checked on every notification that gets this far. A locked layout switches flatten off too,
    // but an unlocked one switches on only the method row; flatten is left to
    // enableDisableLayoutUI.
    const bool allowed = _text->isLayoutChangeAllowed();
    layoutSetEnabled(_layoutMethodCtrl, allowed);
    if (!allowed)
        layoutSetEnabled(_flattenCtrl, false);
}

// Called by the observer set up in buildUI, so a method change not made through this pane still
// updates which rows are enabled.
void QVAutoTextLayoutController::layoutMethodChanged()
{
    if (!_text)
        return;
    enableDisableLayoutUI(_text->getLayoutMethod());
}

// Cuts the pane off from its layer without destroying it, so it can be called from within the
// pane's own handlers.
void QVAutoTextLayoutController::delayedRelease()
{
    // Without a layer every handler returns at once; the pane no longer
    // hears of method changes made elsewhere.
    _text = nullptr;
    // The method controller was given the same layer pointer and has to let go of it too.
    if (_layoutMethodCtrl)
        _layoutMethodCtrl->clearText();
    if (_methodObserver) {
        rt::NotificationCenter::defaultCenter().removeObserver(_methodObserver);
        // Zeroed so that the destructor, or a second call, doesn't remove the observer again.
        _methodObserver = 0;
    }
    _delayedRelease = true;
}

// Takes ownership, so the pane outlives the caller's use of it and can still finish handlers that
// are running. A null pane is ignored.
void QVAutoTextLayoutController::keepAlive(std::unique_ptr<QVViewController> pane)
{
    if (!pane)
        return;
    // Identifies the entry after the move. It is only compared, never dereferenced, so the delayed
    // call does no harm if the entry is already gone.
    QVViewController* raw = pane.get();
    heldPanes().push_back(std::move(pane));
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop) {
        // Without a main loop nothing would ever remove the entry, so the pane is destroyed right
        // away.
        heldPanes().remove_if([raw](const std::unique_ptr<QVViewController>& p) { return p.get() == raw; });
        return;
    }
    // Removing the entry destroys the pane, which happens on the main loop after 10 seconds.
    loop->performAfter(10.0, [raw] {
        heldPanes().remove_if([raw](const std::unique_ptr<QVViewController>& p) { return p.get() == raw; });
    });
}

std::size_t QVAutoTextLayoutController::heldPaneCount() { return heldPanes().size(); }
