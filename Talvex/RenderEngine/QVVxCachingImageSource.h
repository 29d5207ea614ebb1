#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWPtr.h>

#include <memory>

class QVElement;
class QVRenderParams;

/// The image source of an element that caches its renders. With an inner
/// source (the element's cached render is dirty) it renders that source
/// once into a texture and stores it on the element; in every case it draws
/// the texture the element holds, so a clean element is never rendered.
/// Lives for one build of the render graph; takes no locks of its own.
class QV_EXPORT QVVxCachingImageSource : public VxImageSource {
public:
    /// Copies the parameters; the element is not owned.
    QVVxCachingImageSource(const QVRenderParams& params, QVElement* element);
    ~QVVxCachingImageSource() override;

    /// The element's ordinary source, rendered on the next pull (empty: the
    /// stored texture is served).
    void setSource(const KWPtr<VxImageSource>& source) { _source = source; }
    const KWPtr<VxImageSource>& getSource() const { return _source; }
    QVElement* getElement() const { return _element; }

    /// The inner source's answer, else 6 (any transform).
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// A node reading the element's cached texture (refreshed first when
    /// there is an inner source); the cropped live node when no texture
    /// could be made and none was stored before; empty otherwise.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The inner source's estimate, else the cached texture's size, else 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

private:
    KWPtr<VxImageSource> _source;
    std::unique_ptr<QVRenderParams> _parameters;
    QVElement* _element;
};
