#pragma once

#include <Talvex/Application/QVUtilities.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/TalvexExport.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <cstdint>
#include <memory>
#include <optional>

class QVListImageCompletion;
class QVListController;
class QVScene;
class QVSceneNode;

/// The small picture of one row of a layers or media list. Asked for a
/// picture, it answers at once with the one it has; when that is missing
/// or out of date it sends a builder job rendering the node framed by its
/// own bounds at thumbnail size, and tells the list which row to redraw
/// once the picture has arrived.
///
/// States: new and waiting (no picture: every request sends a job),
/// current (the picture), dirty (the next request sends one job and moves
/// to refreshing), refreshing (the old picture until the new one arrives).
/// `imageFor`, `dirty` and `imageReady` run on the main thread and alone
/// touch the renderer's state; the finished render arrives on a worker and
/// is passed to the main thread with its completion.
class QV_EXPORT QVListNodeRenderer : public QVRenderClient {
public:
    explicit QVListNodeRenderer(QVListController* list);
    ~QVListNodeRenderer() override;

    /// The row's picture (null for none) for the node at the time; the
    /// colour space is that of the list view's window.
    const QVEncodedImage* imageFor(QVSceneNode* node, const CMTime* time, QVScene* scene,
                                   const KWColorSpaceHandle& viewSpace);
    /// The previews are to be refreshed.
    void dirty();

    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override;
    void renderNodeCancelled(const CMTime* time, void* userData) override;
    /// Takes the finished picture (main thread); the completion is the
    /// caller's.
    void imageReady(QVListImageCompletion& completion);

    /// Renders with this technology instead of the render parameters'
    /// default (a command-line render on the processor).
    void setRenderingTechnology(const VxRenderingTechnology& technology) { _technology = technology; }

    bool isOutOfDate() const { return _outOfDate; }
    bool isProcessing() const { return _processing; }
    bool hasImage() const { return static_cast<bool>(_image); }
    /// Counts the pictures taken (one more at every arrival), so that a
    /// row can tell a new picture from the one it already shows.
    std::uint64_t imageGeneration() const { return _generation; }
    /// The list is going away: arrivals no longer tell it (main thread).
    void forgetList() { _list = nullptr; }

    /// The thumbnail of a node of w × h at edge e: its pixel size and the
    /// render scale.
    struct Size {
        int width = 0;
        int height = 0;
        double scale = 0.0;
    };
    static Size thumbnailSize(double w, double h, double e);

private:
    QVListController* _list;
    std::unique_ptr<QVEncodedImage> _image;
    bool _outOfDate = true;
    bool _processing = false;
    std::uint64_t _generation = 0;
    std::optional<VxRenderingTechnology> _technology;
};
