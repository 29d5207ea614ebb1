/*
 * Carries one node's render request and its result. Finish stores the outcome and tells the
 * callback; the two image getters return null when the result is of the other kind or absent.
 */
#include <nimbrel/queue/NBRenderNode.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGLTexture.h>

#include <cstdio>
#include <exception>

NBRenderNode::NBRenderNode() = default;
NBRenderNode::~NBRenderNode() = default;

void NBRenderNode::SetDestination(int destination, Rasterine::Context* context)
{
    _destination = destination;
    _destinationContext = context;
}

void NBRenderNode::SetROI(NBRect roi, bool full)
{
    _roi = roi;
    _fullROI = full;
}

NBBitmap* NBRenderNode::GetNBBitmap() const { return dynamic_cast<NBBitmap*>(_image.get()); }

NBGLTexture* NBRenderNode::GetTexture() const { return dynamic_cast<NBGLTexture*>(_image.get()); }

std::string NBRenderNode::DebugDescription() const
{
    char text[160];
    std::snprintf(text, sizeof text, "NBRenderNode %p \"%s\" state %d status %d ROI [%d %d %d %d] destination %d",
                  static_cast<const void*>(this), _userName.c_str(), GetState(), GetStatus(), _roi.x0, _roi.y0, _roi.x1,
                  _roi.y1, _destination);
    return text;
}

void NBRenderNode::Finish(int state, int status, NBRef<NBObject> image)
{
    // The first call wins; a later one changes neither the result nor calls back.
    if (_ended.exchange(true, std::memory_order_acq_rel))
        return;
    _image = std::move(image);
    _status.store(status, std::memory_order_release);
    // Stored last with release order, so a thread that acquires the final state also sees the
    // image and status written before it.
    _state.store(state, std::memory_order_release);
    if (!_notify)
        return;
    // A throwing callback is logged and swallowed, so the caller can go on to the job's next node.
    try {
        _notify(this);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render node notification threw: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "render node notification threw\n");
    }
}
