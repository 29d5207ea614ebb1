#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/region/NBRect.h>

#include <atomic>
#include <functional>
#include <string>

class NBBitmap;
struct NBGLTexture;
class NBRenderQueue;
namespace Rasterine {
class Context;
}

/// One image a render job produces: a node rendered over a region into a
/// main-memory bitmap (destination 1) or a GL texture (destination 3). The
/// queue renders a job's render nodes in the order they were added and tells
/// each one how it ended through its notify function, exactly once: state 7
/// (finished; `GetBitmap` holds the image) or 6 (cancelled, or the render
/// failed; `GetStatus` says why).
class NB_EXPORT NBRenderNode : public NBObject {
public:
    enum State : int {
        kStateNew = 0,
        kStateRendering = 2,
        kStateCancelled = 6,
        kStateFinished = 7,
    };
    enum Destination : int {
        kDestinationBitmap = kNBBufferMainMemory,
        kDestinationTexture = kNBBufferGLTexture,
    };
    /// Why a render node did not finish (`GetStatus`).
    enum Status : int {
        kStatusOK = 0,
        kStatusAborted = 1,     ///< cancelled, or the renderer was aborted
        kStatusFailed = 2,      ///< the renderer reported a failure
        kStatusException = 3,   ///< the render threw
        kStatusNoRenderer = 4,  ///< the job had no renderer
    };
    using NotifyFunc = std::function<void(NBRenderNode*)>;

    NBRenderNode();
    ~NBRenderNode() override;

    void SetNotifyFunc(NotifyFunc fn) { _notify = std::move(fn); }
    void SetNode(NBNode* node) { _node = node; }
    NBNode* GetNode() const { return _node.get(); }
    void SetFormat(int format) { _format = static_cast<NBFormat>(format); }
    NBFormat GetFormat() const { return _format; }
    /// Destination 1 (bitmap) or 3 (GL texture); a texture is made for use
    /// in `context` (any context of the share group; null: the caller's).
    void SetDestination(int destination, Rasterine::Context* context = nullptr);
    int GetDestination() const { return _destination; }
    Rasterine::Context* GetDestinationContext() const { return _destinationContext; }
    /// The region rendered; `full` asks for all of it (the only mode).
    void SetROI(NBRect roi, bool full = true);
    NBRect GetROI() const { return _roi; }
    bool IsFullROI() const { return _fullROI; }
    void SetUserName(std::string name) { _userName = std::move(name); }
    const std::string& GetUserName() const { return _userName; }

    int GetState() const { return _state.load(std::memory_order_acquire); }
    int GetStatus() const { return _status.load(std::memory_order_acquire); }
    /// The image once finished: an `NBBitmap` (destination 1) or an
    /// `NBGLTexture` (destination 3); null before, and after a failure.
    NBObject* GetBitmap() const { return _image.get(); }
    NBBitmap* GetNBBitmap() const;
    NBGLTexture* GetTexture() const;

    virtual std::string DebugDescription() const;

private:
    friend class NBRenderQueue;
    /// Ends the node in `state` and calls the notify function, once; later
    /// calls do nothing. Exceptions of the notify function are logged.
    void Finish(int state, int status, NBRef<NBObject> image);

    NotifyFunc _notify;
    NBRef<NBNode> _node;
    NBFormat _format = kNBFormatRGBA8;
    int _destination = kDestinationBitmap;
    Rasterine::Context* _destinationContext = nullptr;
    NBRect _roi{};
    bool _fullROI = true;
    std::string _userName;
    std::atomic<int> _state{kStateNew};
    std::atomic<int> _status{kStatusOK};
    std::atomic<bool> _ended{false};
    NBRef<NBObject> _image;
};
