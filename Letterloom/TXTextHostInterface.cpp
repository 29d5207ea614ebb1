// The text functions of the host render interface.

#include <Letterloom/TXTextHostInterface.h>

#include <Letterloom/TXSimulationSystem.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMutex.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <runtime/MainLoop.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A null handle, a handle without a document and a document without a scene all come out as null,
// so callers have a single case to test.
QVScene* txSceneOf(QVXDocumentRef* doc)
{
    return doc && doc->document ? doc->document->getScene() : nullptr;
}

/// 0 with the layer, or the code: 7 no scene, 11 no editable text layer.
int txFindTextInput(QVXDocumentRef* doc, std::uint32_t objectID, TXTextInput** layer)
{
    // The scene is checked before the identifier, so a document without one answers 7 whatever
    // objectID holds.
    QVScene* scene = txSceneOf(doc);
    if (!scene)
        return QVX_INVALID_ARGUMENT;
    *layer = dynamic_cast<TXTextInput*>(scene->getObject(objectID));
    // The cast turns both an unknown identifier and an object of another type into null, so the
    // two share code 11.
    return *layer ? QVX_SUCCESS : QVX_NOT_DONE;
}

/// Document notifications are taken on the main thread only: a call from
/// the host's thread posts through the main loop.
void txPostOnMain(QVDocument* document, std::uint32_t flags)
{
    // Without a main loop there is nothing to post through, so the calling thread delivers the
    // notification itself.
    if (rt::MainLoop::isMainThread() || !rt::MainLoop::main()) {
        document->postNotification(flags);
        return;
    }
    rt::MainLoop::main()->post([document, flags] { document->postNotification(flags); });
}

// Shared by the UTF-8 and UTF-16 setters, which pass a null text when the host gave none. The edit
// runs in three steps: the text without the layer lock, then size and tracking under it, then the
// notifications once it is released.
int txSetTextInput(QVXDocumentRef* doc, uint32_t objectID, const KWString* text, double size, double tracking)
{
    TXTextInput* layer = nullptr;
    // The layer is looked up before the text is tested, so a null text for an unknown identifier
    // answers 11, not 7.
    if (const int code = txFindTextInput(doc, objectID, &layer))
        return code;
    if (!text)
        return QVX_INVALID_ARGUMENT;
    // setText aborts the scene's renders before it takes the layer lock:
    // never abort while holding it (a render may wait for the lock while
    // holding its renderer, which the abort asks for).
    layer->setText(kCMTimeZero, *text);
    {
        // Size and tracking change under one hold of the lock, so a render that takes it sees both
        // on all styles or neither.
        std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
        for (const auto& style : layer->getStyleList()) {
            style->getSizeChannel().setValue(kCMTimeZero, size);
            style->getTrackingChannel().setValue(kCMTimeZero, tracking);
        }
        layer->dirty();
    }
    txPostOnMain(doc->document, 8);
    // The simulated text changed: the layer's simulation starts again from
    // the new glyphs whatever thread the host called from.
    layer->getSimulationSystem().notify(16);
    return QVX_SUCCESS;
}

/// Hands a copy of the layer's text to `store` (false: out of memory), and
/// the size and tracking of its insertion style.
template <class Store>
int txGetTextInput(QVXDocumentRef* doc, uint32_t objectID, Store&& store, double* size, double* tracking)
{
    // On a failed lookup the code goes straight back: neither the store nor the size and tracking
    // outputs have been touched.
    TXTextInput* layer = nullptr;
    if (const int code = txFindTextInput(doc, objectID, &layer))
        return code;
    // The lock stays held until return, so the text, size and tracking handed out belong to the
    // same state of the layer. The store therefore runs under it and should do no more than copy.
    std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
    // The text goes first because it is the step that can run out of memory: stopping here leaves
    // size and tracking as the host had them.
    if (!store(layer->getString()))
        return QVX_NOT_DONE;
    // A layer without an insertion style still succeeds and reports 0 for both values. Either
    // output may be null when the host does not want it.
    std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion();
    if (size)
        *size = style ? static_cast<double>(style->getSize(kCMTimeZero)) : 0.0;
    if (tracking)
        *tracking = style ? style->getTrackingChannel().getValueAsDouble(kCMTimeZero) : 0.0;
    return QVX_SUCCESS;
}

} // namespace

extern "C" {

uint32_t QVXTextInputCount(QVXDocumentRef* doc)
{
    // The host calls through a C interface, so no exception may leave these functions: here it
    // becomes a count of 0, in the others a result code.
    try {
        QVScene* scene = txSceneOf(doc);
        return scene ? static_cast<uint32_t>(scene->getAllTextInputElements().size()) : 0;
    } catch (...) {
        return 0;
    }
}

int QVXGetTextInput(QVXDocumentRef* doc, uint32_t index, uint32_t* objectID)
{
    // Cleared before anything can fail, so the host never reads an old identifier after an error.
    if (objectID)
        *objectID = 0;
    try {
        QVScene* scene = txSceneOf(doc);
        if (!scene || !objectID)
            return QVX_INVALID_ARGUMENT;
        // The list is fetched again on each call, so an index only holds while the scene's text
        // layers stay the same. With 3 layers, indices 0 to 2 succeed and 3 gives code 11.
        const std::vector<std::uint32_t> ids = scene->getAllTextInputElements();
        if (index >= ids.size())
            return QVX_NOT_DONE;
        *objectID = ids[index];
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}


int QVXSetTextInputString(QVXDocumentRef* doc, uint32_t objectID, const char* utf8, double size, double tracking)
{
    try {
        // A null string stays distinct from an empty one: null is refused with code 7, while ""
        // replaces the layer's text with nothing.
        const std::optional<KWString> text = utf8 ? std::optional<KWString>(KWString(std::string(utf8))) : std::nullopt;
        return txSetTextInput(doc, objectID, text ? &*text : nullptr, size, tracking);
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXSetTextInputCFString(QVXDocumentRef* doc, uint32_t objectID, const uint16_t* utf16, size_t length, double size,
                            double tracking)
{
    try {
        // The text is read by its length, so it needs no terminator and may contain 0 units. The
        // length is ignored when utf16 is null.
        std::optional<KWString> text;
        if (utf16)
            text = KWString(std::u16string(reinterpret_cast<const char16_t*>(utf16), length));
        return txSetTextInput(doc, objectID, text ? &*text : nullptr, size, tracking);
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXGetTextInputString(QVXDocumentRef* doc, uint32_t objectID, char** utf8, double* size, double* tracking)
{
    try {
        return txGetTextInput(
            doc, objectID,
            [&](const KWString& string) {
                // A null utf8 is a request for size and tracking alone, which counts as success.
                if (!utf8)
                    return true;
                const std::string text = string.toUTF8();
                // The buffer comes from malloc because the host releases it with free. The size
                // counts bytes, not characters: an é takes 2, so with its terminator the buffer is
                // 3 bytes.
                char* copy = static_cast<char*>(std::malloc(text.size() + 1));
                if (!copy)
                    return false;
                std::memcpy(copy, text.c_str(), text.size() + 1);
                *utf8 = copy;
                return true;
            },
            size, tracking);
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXCopyTextInputCFString(QVXDocumentRef* doc, uint32_t objectID, uint16_t** utf16, size_t* length, double* size,
                             double* tracking)
{
    try {
        return txGetTextInput(
            doc, objectID,
            [&](const KWString& string) {
                const std::u16string& text = string.utf16();
                if (utf16) {
                    // Room for the text and one closing unit: "Hi" has 2 units, so 6 bytes are
                    // allocated, copy[2] becomes 0 and the length reported is 2.
                    auto* copy = static_cast<uint16_t*>(std::malloc((text.size() + 1) * sizeof(uint16_t)));
                    if (!copy)
                        return false;
                    std::memcpy(copy, text.data(), text.size() * sizeof(uint16_t));
                    copy[text.size()] = 0;
                    *utf16 = copy;
                }
                // The length is given even when no buffer is asked for, so a host can measure the
                // text without copying it.
                if (length)
                    *length = text.size();
                return true;
            },
            size, tracking);
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

} // extern "C"

namespace {

/// The render-engine lock for a scope.
class TxEngineLock {
public:
    TxEngineLock() { QVX_getRenderEngineMutex()->lock(); }
    ~TxEngineLock() { QVX_getRenderEngineMutex()->unlock(); }
    // A copy would unlock the mutex a second time when it is destroyed.
    TxEngineLock(const TxEngineLock&) = delete;
    TxEngineLock& operator=(const TxEngineLock&) = delete;
};

/// The application's current document made `document` for a scope and given
/// back afterwards, both under the render-engine lock: render threads and
/// other interface calls read the current document under it.
class TxCurrentDocumentScope {
public:
    explicit TxCurrentDocumentScope(QVDocument* document)
    {
        // The lock ends with the constructor body, so it covers the swap alone and is not held
        // while the scope lives. Reading the old document and setting the new one under a single
        // hold keeps another swap from falling between them.
        TxEngineLock lock;
        _was = theApp->getCurrentDoc();
        theApp->setCurrentDoc(document);
    }
    ~TxCurrentDocumentScope()
    {
        TxEngineLock lock;
        theApp->setCurrentDoc(_was);
    }
    TxCurrentDocumentScope(const TxCurrentDocumentScope&) = delete;
    TxCurrentDocumentScope& operator=(const TxCurrentDocumentScope&) = delete;

private:
    QVDocument* _was = nullptr;
};

} // namespace

int QVXTextCreate(QVXTextRef** out)
{
    // The checks that need no cleanup come first, and *out is written only once the whole object
    // exists.
    if (!out)
        return QVX_INVALID_ARGUMENT;
    if (!theApp)
        return QVX_NO_DOCUMENT;
    qvx::ThreadContextScope context;
    QVDocument* document = nullptr;
    try {
        document = new QVDocument(false);
    } catch (...) {
        return QVX_NO_DOCUMENT;
    }
    // A document without a scene has nowhere to put the layer, so it is deleted here, before the
    // larger try block takes over its cleanup.
    if (!document->getScene()) {
        delete document;
        return QVX_NO_DOCUMENT;
    }
    try {
        TXTextInput* layer = nullptr;
        {
            // The layer is built and added while its own document is the current one. The braces
            // end the scope before notifications are processed, and an exception inside also puts
            // the old document back.
            TxCurrentDocumentScope current(document);
            const std::uint32_t id = QVChannelBase::nextID();
            layer = TXTextInput::create(KWString(""), id);
            // Thrown to reach the catch below, which deletes the document and returns code 6.
            if (!layer)
                throw std::runtime_error("no text layer");
            layer->setText(kCMTimeZero, KWString("Sample Text"));
            layer->didFinishInitializing(true);
            QVScene* scene = document->getScene();
            const CMTime frame = scene->getSettings().getFrameDuration();
            // The extent is 300 times the scene's frame duration: at 1/30 second a frame, the
            // layer lasts 10 seconds.
            layer->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMultiply(frame, 300)), false);
            if (std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion())
                style->getSizeChannel().setValue(kCMTimeZero, 16.0);
            scene->addNode(layer, KWString(""), 0, false, nullptr);
        }
        if (QVNotificationManager* notifications = document->getNotificationManager())
            notifications->processNotifications();
        auto* handle = new QVXDocumentRef;
        handle->document = document;
        *out = new QVXTextRef{layer, handle};
        return QVX_SUCCESS;
    } catch (...) {
        delete document;
        return QVX_NO_DOCUMENT;
    }
}

void QVXTextDestroy(QVXTextRef* text)
{
    if (!text)
        return;
    // The layer is not deleted here because it belongs to the document being freed, so neither
    // pointer may be used after this call.
    QVXFreeDocument(text->document, 1, 0);
    delete text;
}

int QVXTextSetString(QVXTextRef* text, const char* utf8)
{
    if (!text || !text->layer || !utf8)
        return QVX_INVALID_ARGUMENT;
    try {
        // No layer lock is taken here, unlike in the size and tracking setters: setText aborts
        // renders, which must not happen while the lock is held.
        text->layer->setText(kCMTimeZero, KWString(std::string(utf8)));
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_INVALID_ARGUMENT;
    }
}

int QVXTextSetFontSize(QVXTextRef* text, double size)
{
    if (!text || !text->layer)
        return QVX_INVALID_ARGUMENT;
    std::lock_guard<QVLockingGroupMutex> lock(text->layer->getGroupMutex());
    // The layer is marked dirty only when there was a style to change. Without one the call
    // changes nothing and still succeeds.
    if (std::shared_ptr<TXTextStyle> style = text->layer->getCurrentStyleForInsertion()) {
        style->getSizeChannel().setValue(kCMTimeZero, size);
        text->layer->dirty();
    }
    return QVX_SUCCESS;
}

int QVXTextSetTracking(QVXTextRef* text, double tracking)
{
    if (!text || !text->layer)
        return QVX_INVALID_ARGUMENT;
    std::lock_guard<QVLockingGroupMutex> lock(text->layer->getGroupMutex());
    if (std::shared_ptr<TXTextStyle> style = text->layer->getCurrentStyleForInsertion()) {
        style->getTrackingChannel().setValue(kCMTimeZero, tracking);
        text->layer->dirty();
    }
    return QVX_SUCCESS;
}

int QVXTextGetFrameAsTexture(QVXTextRef* text, CMTime time, QVXRenderQuality quality, unsigned fields,
                             int outputSpace, int workingSpace, _QVXTexture** out)
{
    if (!text)
        return QVX_INVALID_ARGUMENT;
    // Any nonzero fields value is passed on as 1, so 2 and 1 ask for the same thing.
    return QVXGetFrameAsTexture(text->document, quality, fields != 0 ? 1 : 0, 0, outputSpace, workingSpace, 1.0f,
                                1.0f, time, out);
}

bool TXTextLayout::isRLTEditable()
{
    // A layer without this child, or with one that is not a QVChannel, counts as not editable.
    // Otherwise the value at time zero decides, and anything but 0 means yes.
    auto* channel = dynamic_cast<QVChannel*>(getObjectFolder().getChildWithID(kRLTEditableID));
    return channel && channel->getValueAsDouble(kCMTimeZero) != 0.0;
}
