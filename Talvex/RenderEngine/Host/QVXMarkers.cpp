// The host render interface: the scene's markers, as frames or as times.
// No lock: the host reads markers while no other call changes the document.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTimeHelpers.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

/// The scene's marker set, or null.
const QVTimeMarkerSet* sceneMarkers(QVXDocumentRef* doc)
{
    // A handle without a scene gives null here, so the functions below need no scene test of their
    // own.
    if (!qvx::hasScene(doc))
        return nullptr;
    return doc->document->getScene()->getRootChannel()->getTimeMarkers();
}

/// The marker at index in time order, or null.
const QVTimeMarker* markerAt(QVXDocumentRef* doc, std::uint32_t index)
{
    const QVTimeMarkerSet* markers = sceneMarkers(doc);
    // The bound is tested before std::next walks the set, since stepping past end() is undefined.
    // With 3 markers, index 2 is the last one accepted.
    if (!markers || index >= markers->size())
        return nullptr;
    return &*std::next(markers->begin(), static_cast<std::ptrdiff_t>(index));
}

/// A copy of text from malloc, which the host frees.
char* mallocCopy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    // The extra byte carries the terminating zero, so "Intro" takes 6 bytes.
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

int QVXMarkerCount(QVXDocumentRef* doc)
{
    try {
        const QVTimeMarkerSet* markers = sceneMarkers(doc);
        return markers ? static_cast<int>(markers->size()) : 0;
    } catch (...) {
        return 0;
    }
}

// The host owns both strings once they are stored in out. Nothing is reported on failure: a
// missing scene, an index out of range or a failed allocation leaves out as it was, so a caller
// that must tell the difference presets its fields.
void QVXGetMarker(QVXDocumentRef* doc, std::uint32_t index, _QVXMarker* out)
{
    if (!out)
        return;
    try {
        const QVTimeMarker* marker = markerAt(doc, index);
        if (!marker)
            return;
        const CMTime frame = doc->document->getScene()->getFrameDuration();
        // Two marker types carry a fixed name in place of their label; QVXGetMarkerCMTime hands
        // over the label whatever the type.
        const std::string name = marker->type == kQVMarkerMenuLoop          ? "MenuLoopPoint"
                                 : marker->type == kQVMarkerAlphaTransition ? "TransitionSwitchPoint"
                                                                            : marker->getLabel().toUTF8();
        // Both copies are made before out is touched, so a failed second copy frees the first and
        // leaves no half-filled marker.
        char* nameCopy = mallocCopy(name);
        char* commentCopy = nullptr;
        try {
            commentCopy = mallocCopy(marker->comment.toUTF8());
        } catch (...) {
            std::free(nameCopy);
            throw;
        }
        // Times become frame counts from time zero: with a frame of 1/24 s, a start of 2 s gives
        // 48 and a duration of 0.5 s gives 12.
        out->startFrame = static_cast<double>(KW_CMTimeGetSampleNumber(kCMTimeZero, marker->range.start, frame));
        out->durationFrames =
            static_cast<double>(KW_CMTimeGetSampleNumber(kCMTimeZero, marker->range.duration, frame));
        out->name = nameCopy;
        out->comment = commentCopy;
        out->color = marker->color;
        out->kind = marker->type;
    } catch (...) {
    }
}

// Ownership and silent failure are as in QVXGetMarker, but the times stay CMTime, so the scene's
// frame duration is not consulted.
void QVXGetMarkerCMTime(QVXDocumentRef* doc, std::uint32_t index, _QVXMarkerTime* out)
{
    if (!out)
        return;
    try {
        const QVTimeMarker* marker = markerAt(doc, index);
        if (!marker)
            return;
        char* labelCopy = mallocCopy(marker->getLabel().toUTF8());
        char* commentCopy = nullptr;
        try {
            commentCopy = mallocCopy(marker->comment.toUTF8());
        } catch (...) {
            std::free(labelCopy);
            throw;
        }
        out->start = marker->range.start;
        out->duration = marker->range.duration;
        out->label = labelCopy;
        out->comment = commentCopy;
        out->color = marker->color;
        out->kind = marker->type;
    } catch (...) {
    }
}
