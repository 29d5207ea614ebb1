#include <Letterloom/UI/TXTextTool.h>

#include <Letterloom/UI/TXFontChooser.h>
#include <Letterloom/UI/TXFontController.h>
#include <Letterloom/UI/TXParagraphOSC.h>
#include <Letterloom/UI/TXRulersOverlay.h>
#include <Letterloom/UI/TXScrollBarsOverlay.h>
#include <Letterloom/UI/TXSearchOverlay.h>
#include <Letterloom/UI/TXTextPathOSC.h>
#include <Letterloom/UI/TXTextViewModificationInfo.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTabStop.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextInput_Factory.h>
#include <Letterloom/TXTextLayout.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Letterloom/TXTextInfoDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>
#include <Letterloom/TXTextStyleManager.h>
#include <Letterloom/TXAttributedStringKeys.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVLocking.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/UI/QVTextSearchDelegate.h>
#include <Talvex/Document/QVTextSearchLayers.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVUIComponents.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <handlewick/HKOnScreenControl.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/Json.h>
#include <runtime/Locations.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/Pasteboard.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSRichTextReader.h>
#include <typeset/TSTextAttributes.h>
#include <typeset/TSRichTextWriter.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

// The built-in key bindings (Letterloom/Resources/QVTextToolKeyBinding.json).
extern const char* const kTXTextToolKeyBindingJSON;

const KWUUID TXTextTool::kClassID{0x5991092cu, 0x932311d7u, 0x80d30003u, 0x938bc594u};
const KWUUID TX3DTextTool::kClassID{0x784812efu, 0xaa3147dcu, 0x9676c285u, 0x08c6314bu};
const KWUUID TXTextTool::kEditToolClassID{0xeaf19a4eu, 0xf81e11d6u, 0x8cdc0003u, 0x93670732u};

namespace {

constexpr int kLayoutType = 0, kLayoutParagraph = 1, kLayoutPath = 2, kLayoutScroll = 3, kLayoutCrawl = 4;

TXTextTool::WallClock& wallClock()
{
    static TXTextTool::WallClock clock = [] {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    };
    return clock;
}

TXTextViewModificationInfo& lastInfo()
{
    static TXTextViewModificationInfo info;
    return info;
}

bool appIsHosted() { return theApp && theApp->hosted; }


// --- Key bindings ---------------------------------------------------------------------------------

std::mutex& bindingsMutex()
{
    static std::mutex m;
    return m;
}

std::optional<std::map<std::string, std::string>>& bindings()
{
    static std::optional<std::map<std::string, std::string>> table;
    return table;
}

bool readBindingText(const std::string& text, std::map<std::string, std::string>& table, std::string& error)
{
    rt::Json json;
    if (!rt::Json::parse(text, json, error))
        return false;
    if (!json.isObject()) {
        error = "a key-binding file is an object of chords and command names";
        return false;
    }
    for (const std::string& key : json.keys())
        if (const rt::Json* value = json.find(key); value && value->isString())
            table[key] = value->asString();
    return true;
}

const std::map<std::string, std::string>& keyBindings()
{
    std::lock_guard<std::mutex> lock(bindingsMutex());
    if (!bindings()) {
        std::map<std::string, std::string> table;
        std::string error;
        if (!readBindingText(kTXTextToolKeyBindingJSON, table, error))
            rt::Log::warning("text tool key bindings: " + error);
        const std::string user = rt::Locations::configHome() + "/" + rt::Locations::kApplicationFolder +
                                 "/QVTextToolKeyBinding.json";
        std::map<std::string, std::string> overlay;
        if (TXTextTool::readKeyBindings(user, overlay, error))
            for (auto& [chord, selector] : overlay)
                table[chord] = selector;
        bindings() = std::move(table);
    }
    return *bindings();
}

std::string keyName(char32_t c)
{
    switch (c) {
    case ui::kLeftArrowKey: return "Left";
    case ui::kRightArrowKey: return "Right";
    case ui::kUpArrowKey: return "Up";
    case ui::kDownArrowKey: return "Down";
    case ui::kHomeKey: return "Home";
    case ui::kEndKey: return "End";
    case ui::kPageUpKey: return "PageUp";
    case ui::kPageDownKey: return "PageDown";
    case ui::kDeleteFunctionKey: return "ForwardDelete";
    case ui::kDeleteCharacter:
    case 8: return "Delete";
    case ui::kEscapeCharacter: return "Escape";
    case ui::kReturnCharacter:
    case 10: return "Return";
    case 3: return "Enter";
    case ui::kTabCharacter:
    case 25: return "Tab";
    default: break;
    }
    if (c >= 'a' && c <= 'z')
        return std::string(1, static_cast<char>(c - 'a' + 'A'));
    return ui::utf8(c);
}

/// Whether a character is typed as text (not a control or function key).
bool isTextCharacter(char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0xF700 && c <= 0xF8FF); }

} // namespace

void TXTextTool::setWallClock(WallClock clock)
{
    wallClock() = clock ? std::move(clock) : WallClock();
    if (!wallClock())
        wallClock() = [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
        };
}

const TXTextViewModificationInfo* TXTextTool::lastModification() { return &lastInfo(); }

// --- Life cycle -----------------------------------------------------------------------------------

TXTextTool::TXTextTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVTool(host, view, object, channel), _msgTracerLogger("TXTextTool")
{
    _runningInHost = appIsHosted();
    _layoutObserver = rt::NotificationCenter::defaultCenter().addObserver(
        kLayoutMethodChangedNotification, nullptr, [this](const rt::Notification&) {
            if (QVGLViewer* v = viewer())
                v->updateOnScreenControls();
        });
}

TXTextTool::~TXTextTool()
{
    rt::NotificationCenter::defaultCenter().removeObserver(_layoutObserver);
    clearMarkedData();
}

KWUUID TXTextTool::getClassID() const { return kClassID; }
KWUUID TX3DTextTool::getClassID() const { return kClassID; }
std::string TXTextTool::getName() const { return QVLocalizedString(KWString("Text Tool Name")).toUTF8(); }
std::string TXTextTool::getTooltip() const { return QVLocalizedString(KWString("Text Tool Tooltip")).toUTF8(); }
std::string TXTextTool::getDefaultCursor() { return "IBeam"; }
std::string TXTextTool::getCursorWithEvent(const ui::Event&) { return "IBeam"; }

QVScene* TXTextTool::getScene()
{
    KWLockGuard<KWMutex> lock(_mutex);
    return _doc ? _doc->getScene() : nullptr;
}

TXTextInput* TXTextTool::text()
{
    QVScene* scene = _textID ? getScene() : nullptr;
    return scene ? dynamic_cast<TXTextInput*>(scene->getNode(_textID)) : nullptr;
}

TXTextGenerator* TXTextTool::textGenerator()
{
    QVScene* scene = _textID ? getScene() : nullptr;
    return scene ? dynamic_cast<TXTextGenerator*>(scene->getNode(_textID)) : nullptr;
}

void TXTextTool::setText(TXTextLayout* layer) { _textID = layer ? layer->getObjectID() : 0; }

void TXTextTool::initTextID()
{
    _textID = 0;
    QVScene* scene = getScene();
    if (!scene)
        return;
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it) {
        auto* node = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it));
        if (dynamic_cast<TXTextInput*>(node) || dynamic_cast<TXTextGenerator*>(node))
            _textID = node->getObjectID();
    }
}

void TXTextTool::beginWithDocument(QVDocument* document)
{
    QVTool::beginWithDocument(document);
    _textID = 0;
    _msgTracerLogger.clear();
    ui::TextInputClient::setFocused(this);
}

namespace {

/// An emptied layer to delete once the tool has ended: the document and
/// the layer's identifier.
struct TextToolDeleteInfo {
    QVDocument* document = nullptr;
    std::uint32_t id = 0;

    /// Deletes the layer as one undo step, when the document's scene still
    /// has it.
    void delayedDelete() const
    {
        QVScene* scene = document ? document->getScene() : nullptr;
        QVSceneNode* node = scene ? scene->getNode(id) : nullptr;
        if (!node)
            return;
        scene->abortRenders(true);
        scene->deleteNodes({id}, 0, QVLocalizedString(KWString("Undo Delete Scene Object")), 0, false);
        document->postNotification(0x30);
    }
};

} // namespace

void TXTextTool::endWithDocument(QVDocument* document)
{
    if (TXTextInput* input = text()) {
        // Leaving the text ends its typing run.
        input->endUndo();
        input->enableScroll(false);
        input->setScrollPosition(0.0, true);
        input->dirty();
        input->clearPendingScrollTarget();
    } else if (TXTextGenerator* generator = textGenerator()) {
        generator->setScrollPosition(0.0, true);
        generator->dirty();
        generator->clearPendingScrollTarget();
    }
    if (TXTextInput* input = text()) {
        const int method = input->getLayoutMethod();
        QVGLViewer* v = viewer();
        const bool keep = input->getLength() != 0 || method == kLayoutParagraph || method == kLayoutScroll ||
                          (v && !v->window());
        if (keep) {
            markedTextAbandoned();
            input->setSelection(0, input->getLength());
            postDocument(0x200028);
            TXTextViewModificationInfo info;
            info.text = input;
            info.action = TXTextViewModificationInfo::editingEnded;
            postTextChangedNotification(&info, false);
            input->setSelection(0, input->getLength());
        } else {
            // Deleted on the next pass of the main loop, after the tool has
            // ended: undoable as one step (the scene's delete command).
            const TextToolDeleteInfo info{_doc, input->getObjectID()};
            if (rt::MainLoop* loop = rt::MainLoop::main())
                loop->post([info] { info.delayedDelete(); });
            else
                info.delayedDelete();
        }
    }
    _textID = 0;
    _msgTracerLogger.logKeyboardInputSources();
    ui::TextInputClient::resignFocus(this);
    QVTool::endWithDocument(document);
}

void TXTextTool::setNewObjectDelegateForSceneNode(QVSceneNode* node)
{
    if (!node)
        return;
    auto delegate = std::make_unique<QVOSCObjectDelegate>(node->getRootChannel(), _delegate, _viewDelegate);
    _objDelegate = retainObject(std::move(delegate));
    // The find window's search starts again from the newly edited layer.
    QVTextSearchDelegate::getInstance()->didSelectNewObject();
}

void TXTextTool::postDocument(std::uint32_t flags)
{
    // The tool's own selection changes leave it current: through the canvas
    // viewer, a selection change would make the edit tool current (and end
    // the editing of a layer just made, which then, empty, goes).
    if (QVGLViewer* v = viewer())
        static_cast<QVGLViewerOSC*>(v)->postNotification(flags, false);
    else if (_delegate)
        _delegate->postNotification(flags);
    else if (_doc)
        _doc->postNotification(flags);
}

void TXTextTool::postTextChangedNotification(const TXTextViewModificationInfo* info, bool)
{
    if (_doc)
        postDocument(appIsHosted() ? 0x8 : 0x4);
    if (info)
        lastInfo() = *info;
    rt::NotificationCenter::defaultCenter().post(kTextChangedNotification,
                                                 const_cast<TXTextViewModificationInfo*>(info));
}

void TXTextTool::postTextEditedNotification()
{
    rt::NotificationCenter::defaultCenter().post("kNtfyTextEdited", nullptr);
}

// --- Mouse ----------------------------------------------------------------------------------------

void TXTextTool::mouseDown(const ui::Event& e)
{
    QVScene* scene = getScene();
    if (!scene || !_delegate)
        return;
    const CMTime time = _delegate->getTime();
    QVGLViewer* v = viewer();
    VxCamera* camera = v ? const_cast<VxCamera*>(v->getCamera()) : nullptr;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    QVRenderState* state = _delegate->renderState();
    if (!state)
        return;

    // The text input under the point (the current one first).
    TXTextInput* candidate = text();
    std::uint32_t offset = 0;
    bool leading = true;
    auto offsetIn = [&](TXTextInput& layer, bool& direct) {
        QVRenderState copy(*state);
        KWMatrix44Tmpl<double> m;
        layer.getTransformMatrix(&m, copy);
        bool lead = true;
        direct = false;
        const auto o = static_cast<std::uint32_t>(layer.getOffset(film, copy, &lead, camera, 5, &m, &direct));
        return std::make_pair(o, lead);
    };
    bool hitGlyph = false;
    if (appIsHosted()) {
        if (candidate && !candidate->isLocked(true) && candidate->isActiveAtTime(time, true, true, true)) {
            bool direct = false;
            std::tie(offset, leading) = offsetIn(*candidate, direct);
        }
    } else {
        for (auto it = scene->begin(); it != scene->end(); ++it) {
            auto* layer = dynamic_cast<TXTextInput*>(static_cast<QVObjectManipulator*>(*it));
            if (!layer || layer->isLocked(true) || !layer->isActiveAtTime(time, true, true, true))
                continue;
            bool direct = false;
            auto [o, lead] = offsetIn(*layer, direct);
            if (layer == candidate) {
                offset = o;
                leading = lead;
            }
            if (direct) {
                candidate = layer;
                offset = o;
                leading = lead;
                hitGlyph = true;
                break;
            }
        }
    }
    // The generator under the point.
    TXTextGenerator* generator = textGenerator();
    if (!hitGlyph) {
        for (auto it = scene->begin(); it != scene->end(); ++it) {
            auto* gen = dynamic_cast<TXTextGenerator*>(static_cast<QVObjectManipulator*>(*it));
            if (!gen || gen->isLocked(true) || !gen->isActiveAtTime(time, true, true, true))
                continue;
            KWVector3<double> hitPoint;
            if (gen->hitCheck(film, *state, camera, hitPoint, 0)) {
                generator = gen;
                break;
            }
        }
    }
    // Editing moves to the candidate.
    auto takeOver = [&](TXTextLayout& layer) {
        // The typing run in the layer left ends with it.
        if (TXTextInput* left = text())
            left->endUndo();
        if (!layer.getSelectionRange().empty())
            layer.setSelection(0, 0);
        if (auto* input = dynamic_cast<TXTextInput*>(&layer))
            input->setNewUndoGroup(true);
        _textID = layer.getObjectID();
        scene->selectObject(&layer, false, false);
        postDocument(0x20);
        setNewObjectDelegateForSceneNode(&layer);
    };
    if (candidate && candidate->getObjectID() != _textID)
        takeOver(*candidate);
    else if (generator && generator->getObjectID() != _textID)
        takeOver(*generator);

    if (candidate) {
        clearTextPathSelection();
        if (candidate->isLocked(true))
            return;
        markedTextAbandoned();
        if (e.modifierFlags & ui::kShiftKeyMask) {
            if (candidate->getSelectionRange().empty()) {
                candidate->setSelection(_mouseDownOffset, offset);
            } else {
                TXSelectionRange range = candidate->getSelectionRange();
                range.shiftSelect(offset);
                candidate->setSelection(range.anchor, range.moving);
            }
        } else if (e.clickCount == 2) {
            candidate->selectWord(offset, leading);
        } else if (e.clickCount == 3) {
            candidate->selectLine(offset);
        } else {
            candidate->setCursorPosition(static_cast<std::uint64_t>(offset));
            _mouseDownOffset = candidate->getSelectionStart();
        }
        const int method = candidate->getLayoutMethod();
        if (method == kLayoutScroll || method == kLayoutCrawl || method == kLayoutParagraph) {
            const bool wasEnabled = candidate->getEnableScroll();
            const double position = candidate->getScrollPosition();
            candidate->enableScroll(true);
            candidate->dirty();
            // The clicked character scrolls into view only when the box can
            // hold it: upwards when its top stands above the box's top.
            if (std::shared_ptr<TXTextObject> object = candidate->getTextObjectForCharIndex(offset)) {
                const double top = candidate->getTopMarginChannel().getValueAsDouble(kCMTimeZero);
                const double bottom = candidate->getBottomMarginChannel().getValueAsDouble(kCMTimeZero);
                const KWRect<double>& bounds = object->getTypographicBounds();
                if (top - bottom > bounds.height) {
                    const bool upward = object->linePosition.y + bounds.y + bounds.height > top;
                    candidate->scrollToFitCharOffset(offset, upward, 0.0);
                }
            }
            postDocument(!wasEnabled || position != candidate->getScrollPosition() ? 0x200008 : 0x200000);
        } else {
            postDocument(0x200000);
        }
        return;
    }
    if (generator) {
        clearTextPathSelection();
        if (!generator->isLocked(true))
            markedTextAbandoned();
        return;
    }
    if (QVGroup* active = scene->getActiveLayer(); active && active->isLocked(true))
        return;
    createLayerAt(film);
}

void TXTextTool::createLayerAt(const KWVector2<float>& film)
{
    QVScene* scene = getScene();
    if (!scene || !_delegate)
        return;
    _start = film;
    QVSceneSettings& settings = scene->getSettings();
    const bool animate = settings.getAnimateFlag();
    settings.setAnimateFlag(false);

    const std::uint32_t id = QVChannelBase::nextID();
    TXTextInput* layer = TXTextInput::create(KWString(getName()), id);
    if (!layer) {
        settings.setAnimateFlag(animate);
        return;
    }
    if (makes3D()) {
        layer->didToggleIs3D(true, false);
        if (!layer->getParagraphStyles().empty())
            layer->getParagraphStyles().front()->setAlignment(1);
        // 3D text is heavy on graphics memory: the application warns of it.
        TXShow3DTextVRAMWarning();
    }
    _textID = layer->getObjectID();
    const CMTime time = _delegate->getTime();
    if (std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion()) {
        KWString font = QVFontManager::getInstance() ? QVFontManager::getInstance()->getDefaultFont()
                                                     : KWString("Helvetica");
        style->setFont(font, true);
        _yOffset = style->getSize(time);
    }
    scene->addNode(layer, QVLocalizedString(KWString("Undo Add Text")), 0x430, false, nullptr);
    scene->selectObject(layer, false, false);
    setNewObjectDelegateForSceneNode(layer);

    // Its time: the project's length or a still's, from now or the start.
    const CMTime frame = scene->getFrameDuration();
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    CMTime duration = prefs && !prefs->getUseProjectDurationForStills()
                          ? prefs->getDefaultStillDuration(frame)
                          : scene->getTimeRange().duration;
    QVGLViewer* v = viewer();
    const bool playing = v && v->isPlaying();
    const CMTime start = (prefs && prefs->getDropAtTime() != 0) || playing ? kCMTimeZero : scene->getCurrentTime();
    KWTimeRange extent(start, duration);
    extent.setAsIntersectionWith(scene->getTimeRange(), frame);
    layer->setTimeExtent(extent, false);
    layer->setTimeOffset(start, false);
    postDocument(0x30);
    if (auto* parent = dynamic_cast<QVGroup*>(layer->getParent()))
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(parent->getRootChannel()))
            root->recomputeTimeRangeFromChildren(true, true, true, true, false);

    if (QVRenderState* state = _delegate->renderState())
        layer->setInitialTransform(v ? v->getCamera() : nullptr, KWVector2<double>(film.x, film.y),
                                   dynamic_cast<QVTransformNode*>(layer->getParent()), *state);
    settings.setAnimateFlag(animate);

    _startObjX = film.x;
    _startObjY = film.y;
    _startObjZ = 0.0;
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        delegate->projectPointToObject(&_startObjX, &_startObjY, &_startObjZ);
    layer->enableScroll(true);
}

void TXTextTool::mouseDragged(const ui::Event& e)
{
    TXTextInput* layer = text();
    if (!layer || layer->isLocked(true) || !_delegate)
        return;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    if (layer->isFinishedInitializing()) {
        QVRenderState* state = _delegate->renderState();
        if (!state)
            return;
        QVRenderState copy(*state);
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, copy);
        QVGLViewer* v = viewer();
        const auto o = static_cast<std::uint32_t>(
            layer->getOffset(film, copy, nullptr, v ? const_cast<VxCamera*>(v->getCamera()) : nullptr, 5, &m, nullptr));
        layer->setSelection(_mouseDownOffset, o);
        postDocument(0x200000);
        _delegate->notifyChangeDone();
        return;
    }
    const float distance = std::hypot(film.x - _start.x, film.y - _start.y);
    double x = film.x, y = film.y, z = 0.0;
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        delegate->projectPointToObject(&x, &y, &z);
    if (distance > 10.0f) {
        const double dx = x - _startObjX, dy = y - _startObjY;
        const KWRect<double> box(std::min(0.0, dx), std::min(0.0, dy), std::fabs(dx), std::fabs(dy));
        layer->setLayoutMethod(kLayoutParagraph);
        layer->enableScroll(true);
        layer->unlockMargins();
        layer->setParagraphBounds(box);
        layer->cacheMargins(kLayoutParagraph);
        if (QVGLViewer* v = viewer())
            v->updateOnScreenControls();
    }
}

void TXTextTool::mouseUp(const ui::Event&)
{
    TXTextInput* layer = text();
    if (!layer || layer->isLocked(true) || layer->isFinishedInitializing())
        return;
    layer->didFinishInitializing(false);
    const int method = layer->getLayoutMethod();
    if (method == kLayoutParagraph || method == kLayoutScroll) {
        layer->centerAnchorPoint(_yOffset, false);
        layer->setMarginDefaults();
        if (_delegate)
            _delegate->notifyChangeDone();
    }
}

void TXTextTool::doubleClick(QVSceneNode* node)
{
    if (auto* input = dynamic_cast<TXTextInput*>(node)) {
        if (input->hasLinkedTextString()) {
            setText(input);
            return;
        }
        input->enableScroll(true);
        input->dirty();
        if (input->getLayoutMethod() == kLayoutParagraph)
            input->setScrollPosition(0.0, true);
        setText(input);
        setNewObjectDelegateForSceneNode(input);
        input->setSelection(0, input->getLength());
        return;
    }
    if (auto* generator = dynamic_cast<TXTextGenerator*>(node))
        setText(generator);
    postTextChangedNotificationAndNotifyReelbase(false);
}

// --- Drawing --------------------------------------------------------------------------------------

bool TXTextTool::updateCaretPhase()
{
    const std::uint32_t now = wallClock()();
    if (_time == 0)
        _time = now;
    else if (now - _time >= _refreshInterval) {
        _showCursor = !_showCursor;
        _time = now;
    }
    // No blinking while the canvas has no keyboard focus: its window is
    // not the key window, or its view is not the window's first responder.
    bool focused = _canvasIsKey;
    if (ui::View* view = _viewDelegate ? _viewDelegate->getView() : nullptr)
        if (ui::Window* window = view->window())
            focused = focused && window->isKeyWindow() && window->firstResponder() == view;
    if (!focused)
        _showCursor = true;
    return _showCursor;
}

void TXTextTool::forceCursorVisible()
{
    _showCursor = true;
    _time = wallClock()();
}

void TXTextTool::draw()
{
    TXTextInput* layer = text();
    TXTextGenerator* generator = layer ? nullptr : textGenerator();
    if (!layer && !(generator && generator->getLayoutMethod() == kLayoutType))
        return;
    if (layer && layer->isLocked(true))
        return;
    // In view pixels: the object's space through world-to-view.
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    KWMatrix44Tmpl<double> worldToView, localToWorld;
    if (_viewDelegate)
        _viewDelegate->getWorldToView(worldToView);
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        delegate->getLocalToWorldWithFourCornerTransform(localToWorld, true);
    double m[16];
    auto load = [&](const KWMatrix44Tmpl<double>& k) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                m[c * 4 + r] = k[r][c];
        gl.multMatrixd(m);
    };
    load(worldToView);
    load(localToWorld);
    if (!layer) {
        _drawBaseline(*generator);
        gl.popMatrix();
        return;
    }
    if (layer->hasLinkedTextString()) {
        _drawBaseline(*layer);
        gl.popMatrix();
        return;
    }
    updateCaretPhase();
    QVRenderState fallback(_delegate ? _delegate->getTime() : kCMTimeZero);
    QVRenderState* state = _delegate && _delegate->renderState() ? _delegate->renderState() : &fallback;
    // Glyph geometry in the layer's own space (the layer's transform is on
    // the matrix already).
    QVRenderState local(*state);
    local.setLocalOnly(true);
    QVRenderParams params(local);

    // The selection.
    if (!layer->isMarkedText() && !layer->getSelectionRange().empty()) {
        // The glyphs' quads only change with the layout: they are taken
        // again when the layout's hash, the time, the selection or the
        // glyphs changed.
        HighlightCache& cache = _highlightCache;
        const CMTime t = local.getTime();
        const std::uint32_t low = layer->getSelectionRange().min(), high = layer->getSelectionRange().max();
        KWHash128 hash;
        std::size_t glyphs = 0;
        bool dirty = true;
        {
            std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
            hash = layer->timeGlyphPropertiesMap()->getHash(t);
            glyphs = layer->getTextObjects().size();
            dirty = layer->isLayoutDirty();
        }
        const bool current = !dirty && hash != KWHash128() && cache.layer == layer &&
                             cache.layerID == layer->getObjectID() && cache.layoutHash == hash &&
                             CMTimeCompare(cache.time, t) == 0 && cache.low == low && cache.high == high &&
                             cache.glyphs == glyphs;
        if (!current) {
            // A layout out of date (a style changed since) is brought up to
            // date first, so that the highlight covers the glyphs where the
            // render puts them.
            std::vector<QVQuad3D> quads;
            layer->getRangeRegions(layer->getSelectionRange(), params, quads, dirty);
            if (dirty) {
                std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
                hash = layer->timeGlyphPropertiesMap()->getHash(t);
                glyphs = layer->getTextObjects().size();
                dirty = layer->isLayoutDirty();
            }
            cache.points.clear();
            cache.points.reserve(quads.size() * 12);
            for (const QVQuad3D& q : quads)
                for (const KWVector3<double>& p : q.points)
                    cache.points.insert(cache.points.end(), {p.x, p.y, p.z});
            const bool keep = !dirty && hash != KWHash128();
            cache.layer = keep ? layer : nullptr;
            cache.layerID = layer->getObjectID();
            cache.layoutHash = hash;
            cache.time = t;
            cache.low = low;
            cache.high = high;
            cache.glyphs = glyphs;
        }
        // The highlight blends over the text; the saved group leaves the
        // canvas's blending (off) to whatever draws next.
        gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
        gl.enable(Rasterine::GLenums::kBlend);
        gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
        const ui::Color selection = ContextSpecificAdditions::qvTextToolSelectionColor();
        gl.color4f(static_cast<float>(selection.red), static_cast<float>(selection.green),
                   static_cast<float>(selection.blue), static_cast<float>(selection.alpha) * _alpha);
        gl.begin(Rasterine::GLenums::kQuads);
        for (std::size_t i = 0; i + 2 < cache.points.size(); i += 3)
            gl.vertex3d(cache.points[i], cache.points[i + 1], cache.points[i + 2]);
        gl.end();
        gl.popAttrib();
        const ui::Color normal = ContextSpecificAdditions::qvOnScreenControlDefaultColor();
        gl.color4f(static_cast<float>(normal.red), static_cast<float>(normal.green), static_cast<float>(normal.blue),
                   static_cast<float>(normal.alpha));
        _showCursor = false;
    }
    // The marked text's underlines.
    const auto round = [](double v) { return std::floor(v + 0.5 + 0.0000001); };
    const bool vertical = layer->isVerticalLayout();
    for (const MarkedUnderline& u : markedUnderlines()) {
        std::vector<QVQuad3D> quads;
        layer->getRangeRegions(TXSelectionRange{u.start, u.end}, params, quads, false);
        // In the colour of the text's face where the clause starts (sRGB).
        float r = 1, g = 1, b = 1;
        if (std::shared_ptr<TXTextStyle> style = layer->getStyleAtCharOffset(u.start))
            if (QVChannelColorNoAlpha* face = style->getColorChannel(TXTextStyle::kFace)) {
                const KWColor c = face->getColorInColorSpace(local.getTime(),
                                                             KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB));
                r = static_cast<float>(c.getRed()), g = static_cast<float>(c.getGreen()),
                b = static_cast<float>(c.getBlue());
            }
        if (u.type == 2) {
            gl.color4f(r / 2, g / 2, b / 2, 1.0f);
            gl.lineWidth(4.0f);
        } else if (u.type == 1) {
            gl.color4f(r, g, b, 1.0f);
            gl.lineWidth(2.0f);
        }
        gl.begin(Rasterine::GLenums::kLines);
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const KWVector3<double>* P = quads[i].points;
            if (vertical) {
                gl.vertex3d(round(P[0].x), round(P[0].y), round(P[0].z));
                gl.vertex3d(round(P[3].x), round(P[3].y), round(P[3].z));
                continue;
            }
            const double raise = 0.1 * (P[3].y - P[0].y);
            KWVector3<double> a = P[0], b2 = P[1];
            if (i == 0)
                a = P[0] + (P[1] - P[0]) * 0.1;
            if (i + 1 == quads.size())
                b2 = P[1] - (P[1] - P[0]) * 0.1;
            gl.vertex3d(round(a.x), round(a.y + raise), round(a.z));
            gl.vertex3d(round(b2.x), round(b2.y + raise), round(b2.z));
        }
        gl.end();
        gl.lineWidth(1.0f);
    }
    // The caret: an I-beam line that inverts what lies under it, so that
    // it shows over any text and backdrop. At a boundary between text
    // directions it is drawn as two half carets, one at each insertion
    // point.
    bool caret = _showCursor || textPathSelected();
    if (caret && layer->isFinishedInitializing()) {
        // The caret stands on the glyphs as the layer is now: only a render
        // lays the layer out otherwise, and a frame the canvas finds in the
        // image cache renders nothing (after an undo the glyphs would still
        // be where the undone edit put them).
        layer->doLayout(local);
        KWVector3<double> A, B, C, D;
        if (layer->getCurrentCursorPositionInLocalSpace(params, A, B, false) &&
            (vertical || std::fabs(B.y - A.y) > 1.0)) {
            const bool split = !vertical && layer->getCurrentCursorPositionInLocalSpace(params, C, D, true) &&
                               layer->isCaretAtRunEdge();
            const ui::Color beam = ContextSpecificAdditions::qvTextToolIBeamColor();
            gl.color4f(static_cast<float>(beam.red), static_cast<float>(beam.green), static_cast<float>(beam.blue),
                       static_cast<float>(beam.alpha));
            gl.lineWidth(1.0f);
            // The inversion leaves the view's alpha alone: inverted too, the
            // opaque canvas would turn transparent under the caret.
            gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
            gl.colorMask(1, 1, 1, 0);
            const auto segment = [&](const KWVector3<double>& from, const KWVector3<double>& to) {
                gl.enable(Rasterine::GLenums::kColorLogicOp);
                gl.logicOp(Rasterine::GLenums::kXor);
                gl.begin(Rasterine::GLenums::kLines);
                gl.vertex3d(from.x, from.y, from.z);
                gl.vertex3d(to.x, to.y, to.z);
                gl.end();
                gl.disable(Rasterine::GLenums::kColorLogicOp);
            };
            KWVector3<double> from = A;
            if (split)
                from.y = (A.y + B.y) / 2;
            segment(from, B);
            if (split) {
                KWVector3<double> to = D;
                to.y = (C.y + D.y) / 2;
                segment(C, to);
            }
            gl.popAttrib();
        }
    }
    gl.popMatrix();
}

void TXTextTool::_drawBaseline(TXTextLayout& layer)
{
    Rasterine::GL gl;
    // The guides are see-through: they blend over the canvas, which draws
    // its tools with blending off; the saved group gives its state back.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.color4f(1.0f, 1.0f, 1.0f, 0.8f);
    gl.begin(Rasterine::GLenums::kLines);
    // The glyphs and line widths are the last layout's, which a render thread
    // may be making again.
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    const auto& glyphs = layer.getTextObjects();
    for (std::size_t i = 0; TXParagraphStyle* paragraph = layer.getParagraphStyleAtIndex(i); ++i) {
        const double width = paragraph->getWidth();
        const int alignment = paragraph->getAlignment();
        const double x = alignment == 1 || alignment == 4 ? -width / 2 : alignment == 2 || alignment == 5 ? -width : 0.0;
        // One baseline per laid-out line: the lines' heights as their glyphs stand.
        std::vector<double> baselines;
        const std::uint64_t from = paragraph->getFirstGlyph();
        const std::uint64_t to = std::min<std::uint64_t>(glyphs.size(), from + paragraph->getGlyphCount());
        for (std::uint64_t g = from; g < to; ++g) {
            const double y = glyphs[g]->linePosition.y;
            if (baselines.empty() || baselines.back() != y)
                baselines.push_back(y);
        }
        for (double baseline : baselines) {
            gl.vertex3d(x, baseline, 0.0);
            gl.vertex3d(x + width, baseline, 0.0);
        }
    }
    gl.end();
    gl.popAttrib();
}

// --- Menus ----------------------------------------------------------------------------------------

std::shared_ptr<ui::Menu> TXTextTool::menuForEvent(const ui::Event&)
{
    auto menu = std::make_shared<ui::Menu>("TXTextTool");
    for (const char* command : {"cut:", "copy:", "paste:", "pasteAsPlainText:", "delete:", "selectAll:", "selectNone:"}) {
        ui::MenuItem& item = menu->addItem(command, command);
        item.setEnabled(validateCommand(command));
    }
    return menu;
}

bool TXTextTool::validateMenuItem(const ui::MenuItem& item) { return validateCommand(item.command()); }

bool TXTextTool::takesEditCommand(const std::string& action)
{
    if (!text())
        return false;
    for (const char* command : {"cut:", "copy:", "paste:", "pasteAsPlainText:", "delete:", "selectAll:", "selectNone:"})
        if (action == command)
            return true;
    return false;
}

bool TXTextTool::performEditCommand(const std::string& action)
{
    return takesEditCommand(action) && validateCommand(action) && performCommand(action);
}

bool TXTextTool::validateCommand(const std::string& command)
{
    TXTextInput* layer = text();
    const bool editable = layer && !layer->hasLinkedTextString();
    if (command == "cut:" || command == "copy:" || command == "delete:")
        return editable && !layer->getSelectionRange().empty();
    if (command == "selectAll:" || command == "selectNone:")
        return true;
    if (command == "paste:" || command == "pasteAsPlainText:") {
        rt::Pasteboard& board = rt::Pasteboard::general();
        return editable && (board.hasType(rt::Pasteboard::kTypeString) || board.hasType(rt::Pasteboard::kTypeRTF)) &&
               !board.hasType("QVPasteListType");
    }
    return false;
}

// --- Companion controls ---------------------------------------------------------------------------

bool TXTextTool::updateOnScreenControls(std::vector<HKOnScreenControl*>& controls)
{
    TXTextLayout* layer = text();
    if (!layer)
        layer = textGenerator();
    if (!layer)
        return true;
    QVChannelBase* root = layer->getRootChannel();
    QVGLViewer* v = viewer();
    auto add = [&](auto control, bool setText) {
        if (setText)
            control->setText(layer);
        control->setNewObjectDelegateForSceneNode(layer);
        controls.push_back(control.get());
        if (v)
            v->addOnScreenControl(std::move(control));
        else
            _ownedControls.push_back(std::move(control));
    };
    _ownedControls.clear();
    auto search = std::make_unique<TXSearchOverlay>(_delegate, _viewDelegate, _objDelegate, root);
    search->setTextTool(this);
    search->setText(layer);
    search->setNewObjectDelegateForSceneNode(layer);
    controls.push_back(search.get());
    if (v)
        v->addOnScreenControl(std::move(search));
    else
        _ownedControls.push_back(std::move(search));
    const int method = layer->getLayoutMethod();
    const bool vertical = layer->isVerticalLayout();
    if (method == kLayoutPath) {
        // The path control is given its layer through its object delegate
        // alone.
        auto path = std::make_unique<TXTextPathOSC>(_delegate, _viewDelegate, _objDelegate, root);
        path->setNewObjectDelegateForSceneNode(layer);
        controls.push_back(path.get());
        if (v)
            v->addOnScreenControl(std::move(path));
        else
            _ownedControls.push_back(std::move(path));
    }
    if (method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl) {
        add(std::make_unique<TXParagraphOSC>(_delegate, _viewDelegate, _objDelegate, root), true);
        if (method != kLayoutCrawl)
            add(std::make_unique<TXRulersOverlay>(_delegate, _viewDelegate, _objDelegate, root), true);
        const bool scales = layer->shouldScaleToBothMargins() ||
                            (method == kLayoutCrawl ? (layer->shouldScaleToLRMargins() && !vertical) ||
                                                          (layer->shouldScaleToTBMargins() && vertical)
                                                    : (layer->shouldScaleToTBMargins() && !vertical) ||
                                                          (layer->shouldScaleToLRMargins() && vertical));
        if (!scales)
            add(std::make_unique<TXScrollBarsOverlay>(_delegate, _viewDelegate, _objDelegate, root), true);
    }
    return true;
}

TXTextPathOSC* TXTextTool::currentTextPathControl()
{
    QVScene* scene = getScene();
    if (!scene || scene->begin_sel() == scene->end_sel())
        return nullptr;
    TXTextLayout* layer = text();
    if (!layer)
        layer = textGenerator();
    if (!layer || layer->getLayoutMethod() != kLayoutPath)
        return nullptr;
    std::vector<HKOnScreenControl*> controls;
    if (QVGLViewer* v = viewer())
        controls = v->onScreenControls();
    else
        for (const auto& owned : _ownedControls)
            controls.push_back(owned.get());
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if (auto* path = dynamic_cast<TXTextPathOSC*>(*it))
            return path;
    return nullptr;
}

bool TXTextTool::textPathSelected()
{
    TXTextPathOSC* path = currentTextPathControl();
    return path && !path->getSelection().empty();
}

void TXTextTool::clearTextPathSelection()
{
    if (TXTextPathOSC* path = currentTextPathControl())
        path->clearSelection();
}

// --- Keys -----------------------------------------------------------------------------------------

std::string TXTextTool::chordName(const ui::Event& e)
{
    const std::string& chars = e.charactersIgnoringModifiers.empty() ? e.characters : e.charactersIgnoringModifiers;
    ui::Event probe;
    probe.characters = chars;
    const char32_t c = firstCharacterOf(probe);
    if (c == 0)
        return std::string();
    std::string name;
    if (e.modifierFlags & ui::kShiftKeyMask)
        name += "Shift+";
    if (e.modifierFlags & ui::kControlKeyMask)
        name += "Control+";
    if (e.modifierFlags & ui::kOptionKeyMask)
        name += "Option+";
    if (e.modifierFlags & ui::kCommandKeyMask)
        name += "Command+";
    return name + keyName(c);
}

std::string TXTextTool::selectorForKey(const ui::Event& e)
{
    const std::map<std::string, std::string>& table = keyBindings();
    auto found = table.find(chordName(e));
    return found != table.end() ? found->second : std::string();
}

bool TXTextTool::readKeyBindings(const std::string& path, std::map<std::string, std::string>& table,
                                 std::string& error)
{
    rt::Json json;
    if (!rt::Json::parseFile(path, json, error))
        return false;
    if (!json.isObject()) {
        error = path + ": a key-binding file is an object of chords and command names";
        return false;
    }
    for (const std::string& key : json.keys())
        if (const rt::Json* value = json.find(key); value && value->isString())
            table[key] = value->asString();
    return true;
}

void TXTextTool::resetKeyBindings()
{
    std::lock_guard<std::mutex> lock(bindingsMutex());
    bindings().reset();
}

bool TXTextTool::keyDownOSC(const ui::Event& e)
{
    TXTextInput* layer = text();
    if (layer && layer->hasLinkedTextString())
        return false;
    const char32_t c = firstCharacterOf(e);
    if (!layer && textGenerator()) {
        if (c == ui::kEscapeCharacter)
            cancelOperation();
        return true;
    }
    if ((textPathSelected() && c != ui::kEscapeCharacter) || !layer)
        return false;
    QVScene* scene = getScene();
    if (!scene || scene->begin_sel() == scene->end_sel())
        return false;
    // Our key interpretation: a bound chord performs its command; any other
    // key without Command or Control types its characters.
    const std::string selector = selectorForKey(e);
    if (!selector.empty()) {
        doCommandBySelector(selector);
        return true;
    }
    if (!(e.modifierFlags & (ui::kCommandKeyMask | ui::kControlKeyMask)) && !e.characters.empty() && isTextCharacter(c))
        insertText(e.characters);
    return true;
}

// --- The text-input client ------------------------------------------------------------------------

void TXTextTool::insertText(const std::string& utf8)
{
    TXTextInput* layer = text();
    QVScene* scene = getScene();
    if (!layer || !scene)
        return;
    const KWString string(utf8);
    TXTextViewModificationInfo info;
    info.text = layer;
    info.string = string;
    info.offset = layer->getSelectionStart();
    info.length = layer->getSelectionEnd() - layer->getSelectionStart();
    std::shared_ptr<TXTextStyle> style;
    const std::uint32_t lo = layer->getSelectionStart();
    if (!layer->getSelectionRange().empty() && !layer->isMarkedText()) {
        std::shared_ptr<TXTextStyle> at = layer->getStyleAtCharOffset(lo);
        std::shared_ptr<TXTextStyle> before = lo > 0 ? layer->getStyleAtCharOffset(lo - 1) : nullptr;
        if (at && at != before)
            style = std::make_shared<TXTextStyle>(*at);
    }
    layer->insert(scene->getCurrentTime(), lo, string, style, !appIsHosted(), true);
    clearMarkedData();
    forceCursorVisible();
    if (_delegate) {
        if (appIsHosted())
            _delegate->notifyChangeDone();
        else
            _delegate->notifyChangeDelta();
    }
    postTextChangedNotification(&info, _runningInHost);
    postTextEditedNotification();
    layer->postTextSelectionNotification();
    _msgTracerLogger.logTextInputLength(static_cast<std::int64_t>(string.size()));
}

void TXTextTool::setMarkedText(const std::string& utf8, const std::vector<ui::MarkedTextRun>& runs,
                               ui::TextRange selectedRange)
{
    TXTextInput* layer = text();
    if (!layer)
        return;
    clearMarkedData();
    const TXSelectionRange before = layer->getSelectionRange();
    const std::uint32_t low = std::min(before.anchor, before.moving);
    _markedSelectRange = selectedRange;
    if (utf8.empty()) {
        layer->deleteSelection();
        layer->dirty();
        layer->setMarkedText(false);
        if (_delegate)
            _delegate->notifyChangeDone();
        return;
    }
    insertText(utf8);
    _markedSelectRange = selectedRange;
    layer->setSelection(low, layer->getSelectionEnd());
    layer->setMarkedText(true);
    for (const ui::MarkedTextRun& run : runs) {
        if (run.underline == 0)
            continue;
        _pMarkedUnderlineTypes.push_back(run.underline);
        _pMarkedUnderlineRanges.emplace_back(static_cast<std::uint32_t>(run.start + low),
                                             static_cast<std::uint32_t>(run.start + low + run.length));
    }
}

void TXTextTool::unmarkText()
{
    TXTextInput* layer = text();
    clearMarkedData();
    if (!layer)
        return;
    layer->setMarkedText(false);
    layer->setCursorPosition(static_cast<std::uint64_t>(layer->getSelectionEnd()));
}

bool TXTextTool::hasMarkedText()
{
    TXTextInput* layer = text();
    return layer && layer->isMarkedText();
}

ui::TextRange TXTextTool::markedRange()
{
    TXTextInput* layer = text();
    if (!layer)
        return {};
    return {layer->getSelectionStart(), static_cast<std::uint64_t>(layer->getSelectionEnd() - layer->getSelectionStart())};
}

ui::TextRange TXTextTool::selectedRange()
{
    TXTextInput* layer = text();
    if (!layer)
        return {};
    if (layer->isMarkedText())
        return _markedSelectRange;
    return markedRange();
}

std::string TXTextTool::attributedSubstringFromRange(ui::TextRange range)
{
    TXTextInput* layer = text();
    if (!layer || range.location == ui::TextRange::kNotFound)
        return std::string();
    return layer
        ->getSubString(static_cast<std::uint32_t>(std::min<std::uint64_t>(range.location, 0xFFFFFFFFu)),
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(range.length, 0xFFFFFFFFu)))
        .toUTF8();
}

ui::Rect TXTextTool::firstRectForCharacterRange(ui::TextRange range)
{
    TXTextInput* layer = text();
    if (!layer || !getScene() || !_viewDelegate || !_delegate || !_delegate->renderState())
        return {};
    KWMatrix44Tmpl<double> worldToView, localToWorld;
    _viewDelegate->getWorldToView(worldToView);
    if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
        delegate->getLocalToWorldWithFourCornerTransform(localToWorld, true);
    const KWMatrix44Tmpl<double> M = worldToView * localToWorld;
    QVRenderState local(*_delegate->renderState());
    local.setLocalOnly(true);
    QVRenderParams params(local);
    auto map = [&](const KWVector3<double>& p) {
        const double x = M[0][0] * p.x + M[0][1] * p.y + M[0][2] * p.z + M[0][3];
        const double y = M[1][0] * p.x + M[1][1] * p.y + M[1][2] * p.z + M[1][3];
        const double w = M[3][0] * p.x + M[3][1] * p.y + M[3][2] * p.z + M[3][3];
        return std::abs(w) > 1e-12 ? std::make_pair(x / w, y / w) : std::make_pair(x, y);
    };
    double x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    bool found = false;
    if (range.length > 0 && range.location != ui::TextRange::kNotFound) {
        std::vector<QVQuad3D> quads;
        layer->getRangeRegions(TXSelectionRange{static_cast<std::uint32_t>(range.location),
                                                static_cast<std::uint32_t>(range.location + range.length)},
                               params, quads, true);
        for (const QVQuad3D& q : quads)
            for (const KWVector3<double>& p : q.points) {
                auto [x, y] = map(p);
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                found = true;
            }
    }
    if (!found) {
        KWVector3<double> a, b;
        layer->doLayout(local);
        if (!layer->getCurrentCursorPositionInLocalSpace(params, a, b, false))
            return {};
        auto [ax, ay] = map(a);
        auto [bx, by] = map(b);
        x0 = ax, y0 = ay, x1 = bx, y1 = by;
    }
    // View pixels (y up) to window points (y down).
    ui::View* view = _viewDelegate->getView();
    const double scale = view && view->backingScale() > 0 ? view->backingScale() : 1.0;
    const double height = view ? view->frame().size.height : 0.0;
    ui::Rect rect(x0 / scale, height - y1 / scale, (x1 - x0) / scale, std::fabs(y1 - y0) / scale);
    return view ? view->convertRectToWindow(rect) : rect;
}

void TXTextTool::markedTextAbandoned()
{
    // The input method drops its composition too.
    if (ui::View* view = _viewDelegate ? _viewDelegate->getView() : nullptr)
        if (ui::Window* window = view->window())
            window->application().backend().abandonMarkedText();
    TXTextLayout* layer = text();
    if (!layer)
        layer = textGenerator();
    if (layer)
        layer->setMarkedText(false);
    clearMarkedData();
}

void TXTextTool::clearMarkedData()
{
    _pMarkedUnderlineTypes.clear();
    _pMarkedUnderlineRanges.clear();
}

void TXTextTool::cancelOperation()
{
    // Keeps itself alive across the switch: the switch releases the current
    // tool, which is this one when the canvas's key went to it.
    QVGLViewer* v = viewer();
    std::shared_ptr<QVTool> keep = v ? v->currentToolShared() : nullptr;
    HKHostDelegate* host = _delegate;
    if (v)
        v->setCurrentToolID(kEditToolClassID, nullptr);
    if (host)
        host->notifyChangeDone();
}

bool TXTextTool::doCommandBySelector(const std::string& selector)
{
    if (selector == "cancelOperation:" || selector == "cancel:") {
        cancelOperation();
        return true;
    }
    if (selector == "selectAll:")
        return selectAll();
    if (selector == "selectNone:")
        return selectNone();
    if (selector == "copy:" || selector == "cut:" || selector == "paste:" || selector == "pasteAsPlainText:")
        return performCommand(selector);
    return runKeyCommand(selector);
}

bool TXTextTool::runKeyCommand(const std::string& selector)
{
    TXTextInput* layer = text();
    if (!layer)
        return false;
    enum Kind : unsigned { C = 1, T = 2, I = 4, D = 8, Quiet = 16 };
    using Forward = void (TXTextInput::*)();
    struct Command {
        Forward forward;
        unsigned kind;
    };
    static const std::map<std::string, Command> kCommands = {
        {"capitalizeWord:", {&TXTextInput::capitalizeWord, 0}},
        {"centerSelectionInVisibleArea:", {&TXTextInput::centerSelectionInVisibleArea, 0}},
        {"changeCaseOfLetter:", {&TXTextInput::changeCaseOfLetter, 0}},
        {"complete:", {&TXTextInput::complete, 0}},
        {"deleteBackward:", {&TXTextInput::deleteBackward, C | I | D}},
        {"deleteBackwardByDecomposingPreviousCharacter:", {&TXTextInput::deleteBackwardByDecomposingPreviousCharacter, C | T}},
        {"deleteForward:", {&TXTextInput::deleteForward, C | I}},
        {"deleteToBeginningOfLine:", {&TXTextInput::deleteToBeginningOfLine, C | T}},
        {"deleteToBeginningOfParagraph:", {&TXTextInput::deleteToBeginningOfParagraph, C | T}},
        {"deleteToEndOfLine:", {&TXTextInput::deleteToEndOfLine, C | T}},
        {"deleteToEndOfParagraph:", {&TXTextInput::deleteToEndOfParagraph, C | T}},
        {"deleteToMark:", {&TXTextInput::deleteToMark, C | T}},
        {"deleteWordBackward:", {&TXTextInput::deleteWordBackward, C | I}},
        {"deleteWordForward:", {&TXTextInput::deleteWordForward, C | I}},
        {"indent:", {&TXTextInput::indent, T}},
        {"insertBacktab:", {&TXTextInput::insertBacktab, I | Quiet}},
        {"insertNewline:", {&TXTextInput::insertNewline, C | I | D}},
        {"insertNewlineIgnoringFieldEditor:", {&TXTextInput::insertNewlineIgnoringFieldEditor, T}},
        {"insertParagraphSeparator:", {&TXTextInput::insertParagraphSeparator, T}},
        {"insertTabIgnoringFieldEditor:", {&TXTextInput::insertTabIgnoringFieldEditor, T}},
        {"insertTab:", {&TXTextInput::insertTab, I | D}},
        {"lowercaseWord:", {&TXTextInput::lowercaseWord, 0}},
        {"uppercaseWord:", {&TXTextInput::uppercaseWord, 0}},
        {"moveBackward:", {&TXTextInput::moveBackward, C}},
        {"moveForward:", {&TXTextInput::moveForward, C}},
        {"moveBackwardAndModifySelection:", {&TXTextInput::moveBackwardAndModifySelection, 0}},
        {"moveForwardAndModifySelection:", {&TXTextInput::moveForwardAndModifySelection, 0}},
        {"moveLeft:", {&TXTextInput::moveLeft, C}},
        {"moveRight:", {&TXTextInput::moveRight, C}},
        {"moveUp:", {&TXTextInput::moveUp, C}},
        {"moveDown:", {&TXTextInput::moveDown, C}},
        {"moveLeftAndModifySelection:", {&TXTextInput::moveLeftAndModifySelection, 0}},
        {"moveRightAndModifySelection:", {&TXTextInput::moveRightAndModifySelection, 0}},
        {"moveUpAndModifySelection:", {&TXTextInput::moveUpAndModifySelection, 0}},
        {"moveDownAndModifySelection:", {&TXTextInput::moveDownAndModifySelection, 0}},
        {"moveToBeginningOfDocument:", {&TXTextInput::moveToBeginningOfDocument, C}},
        {"moveToBeginningOfLine:", {&TXTextInput::moveToBeginningOfLine, C}},
        {"moveToBeginningOfParagraph:", {&TXTextInput::moveToBeginningOfParagraph, C}},
        {"moveToEndOfDocument:", {&TXTextInput::moveToEndOfDocument, C}},
        {"moveToEndOfLine:", {&TXTextInput::moveToEndOfLine, C}},
        {"moveToEndOfParagraph:", {&TXTextInput::moveToEndOfParagraph, C}},
        {"moveWordBackward:", {&TXTextInput::moveWordBackward, C}},
        {"moveWordForward:", {&TXTextInput::moveWordForward, C}},
        {"moveWordBackwardAndModifySelection:", {&TXTextInput::moveWordBackwardAndModifySelection, 0}},
        {"moveWordForwardAndModifySelection:", {&TXTextInput::moveWordForwardAndModifySelection, 0}},
        {"moveWordLeft:", {&TXTextInput::moveWordLeft, C}},
        {"moveWordRight:", {&TXTextInput::moveWordRight, C}},
        {"moveWordLeftAndModifySelection:", {&TXTextInput::moveWordLeftAndModifySelection, 0}},
        {"moveWordRightAndModifySelection:", {&TXTextInput::moveWordRightAndModifySelection, 0}},
        {"pageDown:", {&TXTextInput::pageDown, C}},
        {"pageUp:", {&TXTextInput::pageUp, C}},
        {"scrollLineDown:", {&TXTextInput::scrollLineDown, 0}},
        {"scrollLineUp:", {&TXTextInput::scrollLineUp, 0}},
        {"scrollPageDown:", {static_cast<Forward>(&TXTextInput::scrollPageDown), 0}},
        {"scrollPageUp:", {static_cast<Forward>(&TXTextInput::scrollPageUp), 0}},
        {"selectLine:", {static_cast<Forward>(&TXTextInput::selectLine), 0}},
        {"selectParagraph:", {&TXTextInput::selectParagraph, 0}},
        {"selectToMark:", {&TXTextInput::selectToMark, 0}},
        {"selectWord:", {static_cast<Forward>(&TXTextInput::selectWord), 0}},
        {"setMark:", {&TXTextInput::setMark, 0}},
        {"swapWithMark:", {&TXTextInput::swapWithMark, 0}},
        {"showContextHelp:", {&TXTextInput::showContextHelp, 0}},
        {"transpose:", {&TXTextInput::transpose, 0}},
        {"transposeWords:", {&TXTextInput::transposeWords, 0}},
        {"yank:", {&TXTextInput::yank, 0}},
        {"incrementKerning:", {&TXTextInput::incrementKerning, 0}},
        {"decrementKerning:", {&TXTextInput::decrementKerning, 0}},
    };
    auto found = kCommands.find(selector);
    if (found == kCommands.end())
        return false;
    Forward forward = found->second.forward;
    // In vertical text the arrows follow the vertical lines.
    if (layer->isVerticalLayout()) {
        static const std::map<std::string, Forward> kVertical = {
            {"moveLeft:", &TXTextInput::moveDown},
            {"moveRight:", &TXTextInput::moveUp},
            {"moveUp:", &TXTextInput::moveLeft},
            {"moveDown:", &TXTextInput::moveRight},
            {"moveLeftAndModifySelection:", &TXTextInput::moveDownAndModifySelection},
            {"moveRightAndModifySelection:", &TXTextInput::moveUpAndModifySelection},
            {"moveUpAndModifySelection:", &TXTextInput::moveLeftAndModifySelection},
            {"moveDownAndModifySelection:", &TXTextInput::moveRightAndModifySelection},
        };
        if (auto v = kVertical.find(selector); v != kVertical.end())
            forward = v->second;
    }
    const unsigned kind = found->second.kind;
    TXTextViewModificationInfo info;
    if (kind & I) {
        const std::uint32_t lo = layer->getSelectionStart(), hi = layer->getSelectionEnd(), len = hi - lo;
        const std::uint32_t n = layer->getLength(), caret = layer->getCursor();
        info.text = layer;
        if (selector == "deleteBackward:") {
            info.action = TXTextViewModificationInfo::deleted;
            info.offset = lo == 0 ? 0 : len == 0 ? lo - 1 : lo;
            info.length = lo == 0 && len == 0 ? 0 : std::max(len, 1u);
        } else if (selector == "deleteForward:") {
            info.action = TXTextViewModificationInfo::deleted;
            info.offset = lo == n ? 0 : lo;
            info.length = lo == n ? 0 : len == 0 ? 1 : len;
        } else if (selector == "deleteWordBackward:") {
            info.action = TXTextViewModificationInfo::deleted;
            info.offset = layer->getPreviousWordOffset(caret);
            info.length = caret - std::min(caret, info.offset);
        } else if (selector == "deleteWordForward:") {
            info.action = TXTextViewModificationInfo::deleted;
            info.offset = caret;
            info.length = caret == n ? 0 : layer->getNextWordOffset(caret) - caret;
        } else {
            info.action = TXTextViewModificationInfo::inserted;
            info.string = KWString(selector == "insertNewline:" ? u"\n" : u"\t");
            info.offset = lo;
            info.length = len;
        }
    }
    (layer->*forward)();
    if (kind & C)
        forceCursorVisible();
    if (kind & T) {
        postTextChangedNotificationAndNotifyReelbase(true);
        postTextEditedNotification();
    }
    if (kind & I) {
        if (selector == "deleteForward:")
            postTextEditedNotification();
        postTextChangedNotification(&info, !(kind & Quiet));
        postTextEditedNotification();
    }
    if ((kind & D) && _delegate)
        _delegate->notifyChangeDelta();
    return true;
}

// --- Cut, copy and paste --------------------------------------------------------------------------

bool TXTextTool::performCommand(const std::string& command)
{
    rt::Pasteboard& board = rt::Pasteboard::general();
    if (command == "copy:")
        return copy(board);
    if (command == "cut:")
        return cut(board);
    if (command == "paste:")
        return paste(board);
    if (command == "pasteAsPlainText:")
        return pasteAsPlainText(board);
    if (command == "selectAll:")
        return selectAll();
    if (command == "selectNone:")
        return selectNone();
    if (command == "delete:")
        return runKeyCommand("deleteBackward:");
    return false;
}

bool TXTextTool::copy(rt::Pasteboard& board)
{
    TXTextInput* source = text();
    if (!source)
        return false;
    // Declaring empties the board even when nothing more is written.
    board.declareTypes({TXPasteEntryType, rt::Pasteboard::kTypeRTF});
    QVScene* scene = getScene();
    if (!scene)
        return false;
    const KWString selected = source->getSelection();
    if (selected.empty())
        return true;
    const std::uint32_t lo = source->getSelectionStart();
    const auto len = static_cast<std::uint32_t>(selected.size());
    const CMTime time = scene->getCurrentTime();
    // RTF for every other program: the styles, kerning and paragraphs.
    const TSAttributedString part = source->createAttributedString(time, false).substring(TSRange{lo, len});
    const bool written = board.setData(TSRichTextWriter::write(TSRichTextWriter::document(part)),
                                       rt::Pasteboard::kTypeRTF);
    // For pastes in this process: a scratch layer holding the selection
    // with every style, the kerning, the paragraphs' alignment and tabs.
    auto* factory = TXTextInput_Factory::_instance;
    auto* scratch = factory ? dynamic_cast<TXTextInput*>(factory->create(KWString(), 0)) : nullptr;
    if (scratch) {
        scratch->setTimeExtent(source->getTimeExtent(), false);
        scratch->setText(kCMTimeZero, selected);
        for (const auto& run : source->getStyleRuns()) {
            const std::uint32_t from = std::max<std::uint32_t>(run->start, lo);
            const std::uint32_t to = std::min<std::uint32_t>(run->start + run->length, lo + len);
            if (from >= to || !run->getStyle())
                continue;
            scratch->splitStyleRunsInRange(KWRange{from - lo, to - from});
            scratch->setSelection(from - lo, to - lo);
            scratch->setStyle(std::make_shared<TXTextStyle>(*run->getStyle()));
        }
        for (std::uint32_t i = 0; i < len; ++i)
            scratch->setKerningAtCharOffset(source->getKerningAtCharOffset(lo + i), i);
        for (std::uint64_t m = lo; m < lo + len;) {
            TXParagraphStyle* from = source->getParagraphStyleContainingOffset(m);
            TXParagraphStyle* to = scratch->getParagraphStyleContainingOffset(m - lo);
            if (!from || !to)
                break;
            while (to->getNumberOfTabs() > 0)
                to->deleteTab(0u);
            to->setAlignment(from->getAlignment());
            to->setJustification(from->getJustification());
            for (TXTabStop* tab : from->getTabs())
                to->insertTab(tab->getPositionChannel().getValueAsDouble(kCMTimeZero),
                              static_cast<TXTabType>(tab->getTypeAsIndex()));
            const std::uint64_t next = from->getStart() + from->getLength();
            m = next > m ? next : m + 1;
        }
        scratch->setSelection(0, 0);
        auto* entry = new QVPasteEntry(scratch, scratch->getSerializer(), nullptr, KWString(), KWString(), 1);
        entry->setOwnedByPasteboard(true);
        QVPasteList list;
        list.append(entry);
        // The objects the text refers to (a shape it runs along, the
        // layers its styles take images from) travel with it.
        std::vector<std::uint32_t> copiedIDs;
        QVDragManager::copyObjectsReferencedBy(source->getInstanceID(), scene, &list, &copiedIDs);
        list.associateWithPasteboard(board);
    }
    return written;
}

bool TXTextTool::pasteTXPasteEntry(TXTextInput& copied, TXTextInput& target)
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    const KWString string = copied.getString();
    const auto n = static_cast<std::uint32_t>(string.size());
    const std::uint32_t lo = target.getSelectionStart();
    bool materials = false;
    scene->abortRenders(true);
    {
        std::lock_guard<QVLockingGroupMutex> lock(target.getGroupMutex());
        TXParagraphStyle* at = target.getParagraphStyleContainingOffset(lo);
        const bool intoText = at && at->getLength() != 0;
        target.insert(kCMTimeZero, lo, string, nullptr, !appIsHosted(), false);
        std::uint32_t F = lo;
        for (const auto& run : copied.getStyleRuns()) {
            const std::uint32_t length = std::min<std::uint32_t>(run->length, n > run->start ? n - run->start : 0);
            if (length == 0 || !run->getStyle())
                continue;
            F = lo + run->start;
            target.splitStyleRunsInRange(KWRange{F, length});
            target.setSelection(F, F + length);
            bool replaced = false;
            target.setStyle(std::make_shared<TXTextStyle>(*run->getStyle()), &replaced);
            materials = materials || replaced;
        }
        for (std::uint32_t i = 0; i < n; ++i)
            target.setKerningAtCharOffset(copied.getKerningAtCharOffset(i), lo + i);
        bool first = true;
        for (std::uint64_t o = 0; o <= n;) {
            TXParagraphStyle* from = copied.getParagraphStyleContainingOffset(o);
            TXParagraphStyle* to = target.getParagraphStyleContainingOffset(o + lo);
            if (!from || !to)
                break;
            // Pasted into a paragraph with text, the first keeps its own.
            if (!(first && intoText)) {
                to->setAlignment(from->getAlignment());
                to->setJustification(from->getJustification());
                while (to->getNumberOfTabs() > 0)
                    to->deleteTab(0u);
                for (TXTabStop* tab : from->getTabs())
                    to->insertTab(tab->getPositionChannel().getValueAsDouble(kCMTimeZero),
                                  static_cast<TXTabType>(tab->getTypeAsIndex()));
            }
            first = false;
            const std::uint64_t next = from->getStart() + from->getLength() + 1;
            o = next > o ? next : o + 1;
        }
        target.setSelection(lo + n, lo + n);
    }
    if (materials)
        rt::NotificationCenter::defaultCenter().post(QVMaterialAddRemoveNotification);
    if (_delegate)
        _delegate->notifyChangeDone();
    postDocument(0x200028);
    postTextChangedNotificationAndNotifyReelbase(true);
    postTextEditedNotification();
    return true;
}

bool TXTextTool::pasteDependentObjects(QVPasteList& list, TXTextInput& target)
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    QVDropTargetInfo info;
    info.scene = scene;
    info.target = nullptr;
    info.setNoDropPoint();
    info.placeAtViewCenter = false;
    QVGLViewer* v = viewer();
    info.camera = v && !appIsHosted() ? const_cast<VxCamera*>(v->getCamera()) : nullptr;
    std::map<std::uint32_t, std::uint32_t> idReMap;
    std::vector<QVObjectManipulator*> added;
    QVDragManager::dragManager().performDrop(
        &list, &info, QVLocalizedString(KWString("Undo Typing")), true, &idReMap, &added, [&] {
            target.updateReferenceIDs(idReMap);
            for (QVObjectManipulator* object : added) {
                object->updateReferenceIDs(idReMap);
                if (auto* node = dynamic_cast<QVSceneNode*>(object)) {
                    node->updateLinkedIDs(idReMap);
                    node->didFinishLoadingIntoScene();
                }
            }
            scene->resetFlag(0x10);
            scene->recalcDependencies();
        });
    return true;
}

bool TXTextTool::cut(rt::Pasteboard& board)
{
    TXTextInput* layer = text();
    if (!layer || !copy(board))
        return false;
    layer->deleteSelection();
    if (_delegate)
        _delegate->notifyChangeDone();
    postTextChangedNotificationAndNotifyReelbase(true);
    postTextEditedNotification();
    return true;
}

bool TXTextTool::paste(rt::Pasteboard& board)
{
    TXTextInput* layer = text();
    QVScene* scene = getScene();
    if (!layer || !scene)
        return false;
    if (board.hasType("QVPasteListType") && !board.hasType(TXPasteEntryType))
        return false;
    if (!board.hasType(TXPasteEntryType) && !board.hasType(rt::Pasteboard::kTypeString) &&
        !board.hasType(rt::Pasteboard::kTypeRTF))
        return false;
    if (board.hasType(TXPasteEntryType))
        if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board)) {
            QVPasteEntry* entry = list->at(0);
            if (auto* copied = entry ? dynamic_cast<TXTextInput*>(entry->getInstance()) : nullptr) {
                layer->setNewUndoGroup(true);
                if (!pasteTXPasteEntry(*copied, *layer))
                    return false;
                if (!list->linkedEntries().empty())
                    pasteDependentObjects(*list, *layer);
                return true;
            }
        }
    scene->abortRenders(true);
    // RTF that reads as an attributed string is pasted with its styles;
    // anything else as plain text.
    if (const std::optional<std::string> rtf =
            board.hasType(rt::Pasteboard::kTypeRTF) ? board.dataForType(rt::Pasteboard::kTypeRTF) : std::nullopt) {
        TSRichTextDocument rich;
        if (TSRichTextReader::read(*rtf, rich)) {
            const TSAttributedString styled = TSRichTextReader::attributedString(rich);
            if (styled.length() > 0)
                return pasteStyledText(styled, *layer);
        }
    }
    return pasteAsPlainText(board);
}

void TXTextTool::applyKerningFromAttributedStringToText(const TSAttributedString& text, TXTextInput& target,
                                                        std::uint32_t lo)
{
    for (std::int64_t i = 0; i < text.length(); ++i)
        if (text.hasKern(i))
            target.setKerningAtCharOffset(text.kernAt(i), lo + static_cast<std::uint32_t>(i));
}

bool TXTextTool::pasteStyledText(const TSAttributedString& text, TXTextInput& target)
{
    const KWString plain(text.text());
    const auto n = static_cast<std::uint32_t>(plain.size());
    const std::uint32_t lo = target.getSelectionStart();
    bool materials = false;
    {
        std::lock_guard<QVLockingGroupMutex> lock(target.getGroupMutex());
        // The paste joins the typing's "Undo Typing" step, unless it
        // replaces a selection or the layer was just clicked or pasted into
        // (the insertion applies that rule).
        const TXParagraphStyle* at = target.getParagraphStyleContainingCursorOffset(lo);
        const bool intoText = at && at->getLength() != 0;
        std::shared_ptr<TXTextStyle> base = target.getStyleAtInsertionPoint(lo);
        if (!base)
            base = TXTextStyleManager::getInstance()->getDefaultStyle();
        if (!target.insert(kCMTimeZero, lo, plain, nullptr, !appIsHosted(), false))
            return true;
        _msgTracerLogger.logPaste(plain);
        // Styles: a copy of the insertion style filled from each run.
        for (std::uint32_t m = 0; m < n && base;) {
            auto style = std::make_shared<TXTextStyle>(*base);
            std::uint32_t start = m, length = 0;
            target.createTextStyleFromAttributedString(style, text, m, n, start, length);
            length = std::max<std::uint32_t>(length, 1);
            target.splitStyleRunsInRange(KWRange{lo + start, length});
            target.setSelection(lo + start, lo + start + length);
            bool replaced = false;
            target.setStyle(style, &replaced);
            materials = materials || replaced;
            m = start + length;
        }
        // Paragraphs: alignment and tabs from the string's paragraph style;
        // pasted into a paragraph with text, the first keeps its own.
        bool first = true;
        for (std::uint64_t h = lo; h < static_cast<std::uint64_t>(lo) + n;) {
            TXParagraphStyle* p = target.getParagraphStyleContainingCursorOffset(h);
            if (!p)
                break;
            if (!(first && intoText)) {
                const TSParagraphStyle* style = nullptr;
                bool layoutStyle = false;
                const auto index = static_cast<std::int64_t>(h - lo);
                if (const TSAttributeValue* value = text.attributeAt(kTSLayoutParagraphStyleAttribute, index))
                    style = std::get_if<TSParagraphStyle>(value), layoutStyle = style != nullptr;
                if (!style)
                    if (const TSAttributeValue* value = text.attributeAt(kTSParagraphStyleAttribute, index))
                        style = std::get_if<TSParagraphStyle>(value);
                if (style) {
                    const unsigned a = style->alignment;
                    p->setJustification(a == 3 ? 2 : 0);
                    p->setAlignment(a == 3 ? 3 : a == 1 ? 2 : a == 2 ? 1 : 0);
                    while (p->getNumberOfTabs() > 0)
                        p->deleteTab(0u);
                    for (const TSTabStop& tab : style->tabs) {
                        const unsigned kind =
                            layoutStyle ? (tab.type == 1 ? 2u : tab.type == 2 ? 1u : 0u) : NSToTXTabAlignment(tab.type);
                        p->insertTab(tab.location, static_cast<TXTabType>(kind));
                    }
                }
            }
            first = false;
            const std::uint64_t next = p->getStart() + p->getLength() + 1;
            h = next > h ? next : h + 1;
        }
        applyKerningFromAttributedStringToText(text, target, lo);
        target.setSelection(lo + n, lo + n);
    }
    if (materials)
        rt::NotificationCenter::defaultCenter().post(QVMaterialAddRemoveNotification);
    if (_delegate)
        _delegate->notifyChangeDone();
    postDocument(0x200028);
    postTextChangedNotificationAndNotifyReelbase(true);
    postTextEditedNotification();
    return true;
}

bool TXTextTool::pasteAsPlainText(rt::Pasteboard& board)
{
    TXTextInput* layer = text();
    if (!layer || board.hasType("QVPasteListType"))
        return false;
    if (!board.hasType(rt::Pasteboard::kTypeString) && !board.hasType(rt::Pasteboard::kTypeRTF))
        return false;
    KWString string(board.stringForType(rt::Pasteboard::kTypeString).value_or(std::string()));
    if (string.empty())
        string = TXTextInput::getStringFromPasteboard(board);
    if (string.empty())
        return false;
    const std::uint32_t lo = layer->getSelectionStart();
    if (!layer->getSelectionRange().empty())
        layer->insertAndCreateStyle(kCMTimeZero, lo, string, !appIsHosted(), true);
    else
        layer->insert(kCMTimeZero, lo, string, nullptr, !appIsHosted(), true);
    if (_delegate)
        _delegate->notifyChangeDone();
    postTextChangedNotificationAndNotifyReelbase(false);
    postTextEditedNotification();
    postDocument(0x200028);
    postTextChangedNotificationAndNotifyReelbase(true);
    postTextEditedNotification();
    return true;
}

bool TXTextTool::selectAll()
{
    TXTextInput* layer = text();
    if (!layer)
        return false;
    layer->setSelection(0, layer->getLength());
    postDocument(0x200000);
    return true;
}

bool TXTextTool::selectNone()
{
    TXTextInput* layer = text();
    if (!layer)
        return false;
    if (!layer->getSelectionRange().empty())
        layer->setSelection(0, 0);
    postDocument(0x200000);
    return true;
}

// --- Registration ---------------------------------------------------------------------------------

namespace {

/// A tool component of the text framework.
template <class Tool>
class TXToolComponent final : public QVToolComponent {
public:
    TXToolComponent() : QVToolComponent(Tool::kClassID, KWUUID()) {}
    std::unique_ptr<QVUIObject> create(QVGLViewer*, QVChannelBase* channel, HKHostDelegate* host,
                                       HKViewDelegate* view, HKObjectDelegate* object) override
    {
        return std::make_unique<Tool>(host, view, object, channel);
    }
};

} // namespace

namespace {

// The search highlights show the project's find and replace.
class TXProjectSearchDelegate final : public TXSearchDelegate {
public:
    bool active() override { return QVTextSearchDelegate::getInstance()->active(); }
    std::vector<RBTextSearchResult> results() override { return QVTextSearchDelegate::getInstance()->results(); }
};

} // namespace

void TXRegisterTextToolComponents()
{
    // A match found by the find window is edited with the text tool.
    QVTextSearchLayers::setTextToolStart([](QVTool& tool) {
        if (auto* text = dynamic_cast<TXTextTool*>(&tool))
            text->initTextID();
    });
    static TXProjectSearchDelegate projectSearch;
    if (!TXSearchDelegate::current())
        TXSearchDelegate::setCurrent(&projectSearch);
    TXFontController::registerControllerClasses();
    TXRegisterTextInspectorComponents();
    TXFontChooser::registerWithProjectWindows();
    QVUIComponents& registry = QVUIComponents::getInstance();
    if (!registry.findByClassID<QVToolComponent>(TXTextTool::kClassID))
        registry.addUIComponent(std::make_unique<TXToolComponent<TXTextTool>>());
    if (!registry.findByClassID<QVToolComponent>(TX3DTextTool::kClassID))
        registry.addUIComponent(std::make_unique<TXToolComponent<TX3DTextTool>>());
}
