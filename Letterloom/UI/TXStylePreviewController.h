#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewController.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <set>
#include <vector>

class QFBackgroundLoadStylePreviewRequest;
class QVDocument;
class QVNBBuilderJob;
class QVNBRenderNode;
class QVPasteList;
class QVRenderClient;
class QVRenderParams;
struct QVRenderResult;
class QVScene;
class QVSceneNode;
class TXLibraryPresetsButton;
class TXStylePreviewClient;
class TXStylePreviewRequestClient;
class TXTextLayout;
class TXTextStyle;

namespace rt {
class Pasteboard;
}
namespace ui {
class Image;
class View;
}

/// The user data of one preview render: the temporary document that holds
/// the preview text (owned; deleted when the job ends) and the preview
/// scene's pixel aspect.
class TXUI_EXPORT TXStylePreviewCompletion {
public:
    explicit TXStylePreviewCompletion(QVDocument* document);
    ~TXStylePreviewCompletion();
    TXStylePreviewCompletion(const TXStylePreviewCompletion&) = delete;
    TXStylePreviewCompletion& operator=(const TXStylePreviewCompletion&) = delete;

    double pixelAspect() const { return _pixelAspect; }
    void setPixelAspect(double aspect) { _pixelAspect = aspect; }
    QVDocument* document() const { return _doc; }
    /// Deletes the document.
    void releaseDocument();
    /// The tag of the render job the preview is drawn by.
    std::uint64_t jobTag() const { return _jobTag; }
    void setJobTag(std::uint64_t tag) { _jobTag = tag; }

private:
    double _pixelAspect = 1.0;
    /// The view the image is for (none: the controller installs it).
    ui::View* _destView = nullptr;
    QVDocument* _doc = nullptr;
    std::uint64_t _jobTag = 0;
};

/// The row that stands for a text style as a whole, in the format pane and
/// the text HUD: a presets pop-up whose face is a rendered preview of the
/// style and whose menu lists the library's text style presets and three
/// save items. Choosing a preset applies it to every associated text layer,
/// one undo step per layer.
///
/// The preview renders a temporary document holding one text layer in a
/// copy of the style on the render queue. The jobs hold the controller
/// through a detachable client: a result arriving after the controller is
/// gone is dropped on the main loop, where its document is deleted. Inside
/// the host application the preview is a request to the shared preview
/// manager instead, run as a background task; only the last request's
/// image is shown.
class TXUI_EXPORT TXStylePreviewController : public QVViewController {
public:
    /// The preset type of text styles (the style factory's identifier).
    static const KWUUID kTextStylePresetType;
    /// Where the preview jobs go: 0 when accepted (the render queue by
    /// default). Tests hold them and answer them by hand.
    using EnqueueFunction = std::function<int(QVNBBuilderJob&)>;

    TXStylePreviewController(QVChannelBase* channel, YNBuildContext* context, bool summary = false);
    ~TXStylePreviewController() override;

    bool isKindOfClass(const std::string& name) const override;
    void update() override;
    void enable() override;
    void disable() override;
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;

    /// The style's preview channel is hidden (0x2) so that no automatic row
    /// is built for it; the format pane and the text HUD build this row for
    /// it themselves. Runs their group's hide/show pass with that flag
    /// lifted from the row's channel (put back after), so that the row is
    /// hidden only while its channel is hidden for the moment (0x400000).
    static void runHideShowPassShowingRow(QVViewController* row, const std::function<void()>& pass);

    // ---- preview ----
    void renderPreviewImage();
    /// The preview text layer in a temporary document of its own (null for
    /// a text without bounds: the document is deleted then).
    TXTextLayout* makeStylePreviewText(const std::shared_ptr<TXTextStyle>& style, const KWString& text,
                                       const std::vector<QVSceneNode*>& dependentObjects);
    void queueRenderJob(TXTextLayout* layer, QVScene* scene);
    /// The preview job's parameters for the layer at t; false for a layer
    /// without bounds.
    bool getRenderRequestRenderParams(QVRenderParams& params, const CMTime& t, TXTextLayout* layer);
    /// Render-queue threads: hand the completion to the main loop.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result);
    void renderNodeCancelled(const CMTime* time, void* userData);
    /// Main thread: the job's end (its document deleted, no job queued).
    void _finishedWithDocumentInRenderJob(TXStylePreviewCompletion& completion);
    /// Main thread: the finished bitmap fitted into 512 points and shown.
    void installRenderedBitmap(const std::shared_ptr<class KWBitmap>& bitmap);
    /// Shows `image` at width × height points (nothing for a null image or a
    /// zero size).
    void setImage(const ui::Image& image, unsigned width, unsigned height);

    /// Main thread: a background request's image, shown when the request is
    /// the last one made (an older one is ignored).
    void backgroundRequestCompleted(const std::shared_ptr<QFBackgroundLoadStylePreviewRequest>& request);
    /// Forgets the pending background request and marks it cancelled.
    void discardLastPreviewRenderRequest();
    /// The pending background request (null when none).
    std::shared_ptr<QFBackgroundLoadStylePreviewRequest> lastRequest() const;
    /// The application ends: the shared preview manager goes.
    static void willTerminate();

    // ---- presets and reset ----
    /// A chosen preset is applied on the next pass of the main loop, except
    /// inside the host application.
    bool shouldApplyPresetOnNextRunLoop() const;
    /// Applies a preset's paste list chosen by the menu item of `tag`. Inside
    /// the host the change is one undo group of the effect showing the
    /// layers ("Undo Style Change"), announced to it; hosted without such an
    /// effect nothing happens.
    void loadPreset(QVPasteList& presets, long tag);
    /// Drops the board on one layer inside the undo group "Undo Load Preset".
    void loadPasteboard(rt::Pasteboard& board, QVSceneNode* node);
    void saveFormat();
    void saveStyle();
    void saveAll();
    void _resetStyle(const std::shared_ptr<TXTextStyle>& style);
    void resetChannel(void* sender);
    /// Tells the inspector that materials came or went (the material-list
    /// notification, no object), so that the material rows are built anew.
    /// It is posted at once: the row lives on in its tree meanwhile.
    void notifyPlexaInspectorToRebuild();

    // ---- state ----
    TXLibraryPresetsButton* presetsButton() const { return _pPresets.get(); }
    const std::shared_ptr<TXTextStyle>& style() const { return _style; }
    const KWHash128& stateHash() const { return _hash; }
    std::uint64_t renderJobID() const;
    void setEnqueueFunction(EnqueueFunction enqueue) { _enqueue = std::move(enqueue); }
    /// The enqueue function controllers made from now on start with (empty:
    /// the render queue).
    static void setDefaultEnqueueFunction(EnqueueFunction enqueue);
    /// The client the jobs hold (tests answer jobs through it).
    KWPtr<QVRenderClient> renderClient() const;

private:
    std::shared_ptr<TXLibraryPresetsButton> _pPresets;
    std::shared_ptr<TXTextStyle> _style;
    KWHash128 _hash;
    mutable KWRecursiveMutex _renderLock;
    std::uint64_t _renderJobID = 0;
    /// The tags of every preview job started and not yet ended: a new
    /// preview leaves a running one to end by itself, and the controller
    /// waits for all of them when it goes.
    std::set<std::uint64_t> _startedJobTags;
    KWPtr<TXStylePreviewClient> _client;
    /// The background requests' client; it forwards to the controller while
    /// it lives.
    std::shared_ptr<TXStylePreviewRequestClient> _requestClient;
    /// Guards the two below.
    mutable std::mutex _requestLock;
    std::shared_ptr<QFBackgroundLoadStylePreviewRequest> _lastRequest;
    /// The date of the request whose image is still wanted (none: no such).
    std::optional<std::chrono::steady_clock::time_point> _lastRequestDate;
    EnqueueFunction _enqueue;
    bool _summary = false;
};

/// Registers "TXStylePreviewController" in the kit's name → factory table
/// and names it for the text styles' "Text Style Preview" channels.
TXUI_EXPORT void TXRegisterStylePreviewController();
