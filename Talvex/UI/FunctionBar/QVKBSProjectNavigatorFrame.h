#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/KWTimeRange.h>
#include <ui/Geometry.h>
#include <ui/Image.h>

#include <cstdint>
#include <functional>
#include <memory>

class QVDocument;
class QVKBSProjectNavigatorFrameViewController;
class QVNBBuilderJob;
class QVRenderParams;
class QVRenderNode;
class QVScene;

/// One thumbnail of the project navigator: the slice of project time it
/// stands for, its sizes, and the render of the scene at the slice's start
/// (a render job at priority 0, its bitmap handed back on the main loop).
/// Each render carries a generation number: a result that comes back after
/// its frame was released or given a newer render is dropped.
class QV_EXPORT QVKBSProjectNavigatorFrame : public std::enable_shared_from_this<QVKBSProjectNavigatorFrame> {
public:
    explicit QVKBSProjectNavigatorFrame(QVDocument* document = nullptr);
    /// Same document, time range and sizes; no image, time stamps or delegate.
    std::shared_ptr<QVKBSProjectNavigatorFrame> copy() const;

    QVDocument* document() const { return _document; }
    KWTimeRange timeRange;
    ui::Size size;
    ui::Size renderSizePoints;
    ui::Size renderSizePixels;
    ui::Image image;
    double renderRequestedAtAbsTime = 0;
    double renderCompletedAtAbsTime = 0;
    /// Not owned; a frame without one neither renders nor reports.
    QVKBSProjectNavigatorFrameViewController* renderDelegate = nullptr;
    /// The number of the newest render asked for.
    std::uint64_t generation() const { return _generation; }

    /// Renders when there is a delegate and a document with a scene that has
    /// a render manager.
    void render();
    /// Queues the render job, tagged with the scene's render manager's tag;
    /// false when it could not be, and for a scene without a render manager.
    bool renderScene(QVScene* scene, const CMTime& time);
    /// A result for render `generation` (on the main loop): taken only when
    /// it is this frame's newest render and the frame has a delegate.
    void deliverResult(std::uint64_t generation, const ui::Image& picture);
    void deliverCancelled(std::uint64_t generation);

    /// Where jobs go (tests); empty: the render queue. Non-zero: refused.
    static void setEnqueueHook(std::function<int(QVNBBuilderJob&)> hook);

private:
    QVDocument* _document;
    std::uint64_t _generation = 0;
};

/// Lays the node out so that its bounds fill `pixelSize` by height.
QV_EXPORT bool layoutElementAtSize(QVRenderParams& params, QVRenderNode* node, int pixelWidth, int pixelHeight);
