// The canvas module's RAM-cache display: the frames of the window's project
// that the RAM preview cached, rendered with the active viewer's parameters.

#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <memory>

namespace {

class CanvasCacheDisplayCanvas : public QVCacheDisplayCanvas {
public:
    explicit CanvasCacheDisplayCanvas(QVCanvasModule& module) : _module(module) {}
    QVScene* getCacheDisplayScene() override { return _module.activeView() ? _module.activeView()->getScene() : nullptr; }
    bool isPlaying() override { return _module.isPlaying(); }
    bool getCacheDisplayRenderParams(QVRenderParams* params, const CMTime& time) override
    {
        // As the RAM preview renders them: bitmaps, not textures.
        QVGLViewer* viewer = _module.activeView();
        if (!params || !viewer || !viewer->getRenderRequestRenderParams(*params, time))
            return false;
        params->setImageType(KWImageAttributes::kImageTypeBitmap);
        return true;
    }
    // The module is its document's observer: while the manager observes,
    // the module hands it what the document posts (QVCanvasModule::notify),
    // and no registration outlives either of them.
    void addCacheDisplayObserver(QVCacheDisplayManager*) override { observing = true; }
    void removeCacheDisplayObserver(QVCacheDisplayManager*) override { observing = false; }
    bool observing = false;

private:
    QVCanvasModule& _module;
};

} // namespace

QVCacheDisplayManager* QVCanvasModule::cacheDisplayManager()
{
    if (!_pCacheDisplayManager) {
        _cacheCanvas = std::make_unique<CanvasCacheDisplayCanvas>(*this);
        _pCacheDisplayManager = std::make_unique<QVCacheDisplayManager>(_cacheCanvas.get());
    }
    return _pCacheDisplayManager.get();
}

void QVCanvasModule::notifyCacheDisplay(std::uint32_t flags)
{
    auto* canvas = static_cast<CanvasCacheDisplayCanvas*>(_cacheCanvas.get());
    if (_pCacheDisplayManager && canvas && canvas->observing)
        _pCacheDisplayManager->notify(flags);
}
