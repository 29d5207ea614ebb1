// The text functions of the host render interface.

#include <Letterloom/TXTextHostInterface.h>

#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/Host/detail/QVXDocumentRef.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <runtime/MainLoop.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

QVScene* txSceneOf(QVXDocumentRef* doc)
{
    return doc && doc->document ? doc->document->getScene() : nullptr;
}

/// 0 with the layer, or the code: 7 no scene, 11 no editable text layer.
int txFindTextInput(QVXDocumentRef* doc, std::uint32_t objectID, TXTextInput** layer)
{
    QVScene* scene = txSceneOf(doc);
    if (!scene)
        return 7;
    *layer = dynamic_cast<TXTextInput*>(scene->getObject(objectID));
    return *layer ? 0 : 11;
}

/// Document notifications are taken on the main thread only: a call from
/// the host's thread posts through the main loop.
void txPostOnMain(QVDocument* document, std::uint32_t flags)
{
    if (rt::MainLoop::isMainThread() || !rt::MainLoop::main()) {
        document->postNotification(flags);
        return;
    }
    rt::MainLoop::main()->post([document, flags] { document->postNotification(flags); });
}

} // namespace

extern "C" {

uint32_t QVXTextInputCount(QVXDocumentRef* doc)
{
    try {
        QVScene* scene = txSceneOf(doc);
        return scene ? static_cast<uint32_t>(scene->getAllTextInputElements().size()) : 0;
    } catch (...) {
        return 0;
    }
}

int QVXGetTextInput(QVXDocumentRef* doc, uint32_t index, uint32_t* objectID)
{
    if (objectID)
        *objectID = 0;
    try {
        QVScene* scene = txSceneOf(doc);
        if (!scene || !objectID)
            return 7;
        const std::vector<std::uint32_t> ids = scene->getAllTextInputElements();
        if (index >= ids.size())
            return 11;
        *objectID = ids[index];
        return 0;
    } catch (...) {
        return 11;
    }
}

int QVXSetTextInputString(QVXDocumentRef* doc, uint32_t objectID, const char* utf8, double size, double tracking)
{
    try {
        TXTextInput* layer = nullptr;
        if (const int code = txFindTextInput(doc, objectID, &layer))
            return code;
        if (!utf8)
            return 7;
        // setText aborts the scene's renders before it takes the layer lock:
        // never abort while holding it (a render may wait for the lock while
        // holding its renderer, which the abort asks for).
        layer->setText(kCMTimeZero, KWString(std::string(utf8)));
        {
            std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
            for (const auto& style : layer->getStyleList()) {
                style->getSizeChannel().setValue(kCMTimeZero, size);
                style->getTrackingChannel().setValue(kCMTimeZero, tracking);
            }
            layer->dirty();
        }
        txPostOnMain(doc->document, 8);
        return 0;
    } catch (...) {
        return 11;
    }
}

int QVXGetTextInputString(QVXDocumentRef* doc, uint32_t objectID, char** utf8, double* size, double* tracking)
{
    try {
        TXTextInput* layer = nullptr;
        if (const int code = txFindTextInput(doc, objectID, &layer))
            return code;
        std::lock_guard<QVLockingGroupMutex> lock(layer->getGroupMutex());
        const std::string text = layer->getString().toUTF8();
        std::shared_ptr<TXTextStyle> style = layer->getCurrentStyleForInsertion();
        if (utf8) {
            char* copy = static_cast<char*>(std::malloc(text.size() + 1));
            if (!copy)
                return 11;
            std::memcpy(copy, text.c_str(), text.size() + 1);
            *utf8 = copy;
        }
        if (size)
            *size = style ? static_cast<double>(style->getSize(kCMTimeZero)) : 0.0;
        if (tracking)
            *tracking = style ? style->getTrackingChannel().getValueAsDouble(kCMTimeZero) : 0.0;
        return 0;
    } catch (...) {
        return 11;
    }
}

} // extern "C"

bool TXTextLayout::isRLTEditable()
{
    auto* channel = dynamic_cast<QVChannel*>(getObjectFolder().getChildWithID(kRLTEditableID));
    return channel && channel->getValueAsDouble(kCMTimeZero) != 0.0;
}
