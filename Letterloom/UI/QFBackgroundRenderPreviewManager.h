#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <reelbase/RBBackgroundLoad.h>

#include <kernwell/KWString.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KWBitmap;
class QFBackgroundLoadStylePreviewRequest;
class QVNBRenderNode;
class QVSceneNode;
class TXTextStyle;

namespace ui {
class Image;
}

/// Who hears that a preview request has its image: told on the main loop.
class TXUI_EXPORT QFBackgroundLoadPreviewClient {
public:
    virtual ~QFBackgroundLoadPreviewClient();
    virtual void backgroundRequestCompleted(const std::shared_ptr<QFBackgroundLoadStylePreviewRequest>& request) = 0;
};

/// The preview of a text style rendered as a background task: the sample
/// text in a copy of the style, with copies of the nodes the style refers
/// to. The request owns the style copy and the node copies until the render
/// takes them. Its properties may be read and set from any thread.
class TXUI_EXPORT QFBackgroundLoadStylePreviewRequest
    : public RBBackgroundLoadRequest,
      public std::enable_shared_from_this<QFBackgroundLoadStylePreviewRequest> {
public:
    /// Makes the preview's bitmap from a render node instead of the style.
    using PreviewBlock = std::function<std::shared_ptr<KWBitmap>(QVNBRenderNode*)>;

    /// Style, client and dependent objects, set in that order; the request
    /// owns the objects from here on.
    QFBackgroundLoadStylePreviewRequest(const std::shared_ptr<TXTextStyle>& style,
                                        const std::vector<QVSceneNode*>* dependentObjects,
                                        std::shared_ptr<QFBackgroundLoadPreviewClient> client);
    ~QFBackgroundLoadStylePreviewRequest() override;

    void setStyle(const std::shared_ptr<TXTextStyle>& style);
    std::shared_ptr<TXTextStyle> style() const;
    /// Replaces the list with a copy of `objects` (the request owns them;
    /// the ones it held before are deleted).
    void setDependentObjects(const std::vector<QVSceneNode*>* objects);
    std::size_t dependentObjectCount() const;
    void setPreviewBlock(PreviewBlock block, QVNBRenderNode* node);
    bool hasPreviewBlock() const;

    std::shared_ptr<QFBackgroundLoadPreviewClient> client() const;
    void setClient(std::shared_ptr<QFBackgroundLoadPreviewClient> client);
    KWString name() const;
    void setName(const KWString& name);
    /// The rendered image (null before, and when nothing was rendered).
    ui::Image previewImage() const;
    void setPreviewImage(const ui::Image& image);

    /// Renders the preview: through the preview block when there is one,
    /// else the name in the style at resolution 0.5. Only when an image
    /// results is the client told, on the main loop, without waiting.
    void executeRequestOnTask(RBBackgroundTask& task) override;

private:
    mutable std::mutex _mutex;
    std::shared_ptr<TXTextStyle> _style;
    std::vector<QVSceneNode*> _dependentObjs;
    QVNBRenderNode* _node = nullptr;
    PreviewBlock _previewBlock;
    std::shared_ptr<QFBackgroundLoadPreviewClient> _client;
    std::shared_ptr<ui::Image> _previewImage;
    KWString _name;
};

/// The process's manager of style preview requests, on the background task
/// queue in the group "previewBackgroundRendering" (one after another).
class TXUI_EXPORT QFBackgroundRenderPreviewManager : public RBBackgroundLoadManager {
public:
    /// Made on first use.
    static QFBackgroundRenderPreviewManager& sharedInstance();
    /// Lets the shared manager go (at the application's end): the tasks it
    /// queued finish first.
    static void releaseSharedInstance();
    static bool hasSharedInstance();

    /// A task named by "Preview Rendering", type 7, priority 0, with no
    /// area name and progress indeterminate (-1).
    std::shared_ptr<RBBackgroundTask> newBackgroundTask(RBBackgroundTask::Body body) override;
    std::string taskSerializationGroup() const override { return "previewBackgroundRendering"; }
};
