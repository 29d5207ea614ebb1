#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVElement.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelAspectRatio.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <cstdint>

template <class T> class KWRect;
class VxAgent;
class VxRenderParameters;

/// An element whose picture is generated rather than read from media: the base
/// of the solids, the environments and the plug-in generators.
///
/// Its size lives in a folder named after the node (ID 1 in the object
/// folder): width 300, height 301 and pixel aspect ratio 302. The first time
/// the generator joins a scene it takes the project's size, aspect ratio and
/// duration; a generator read from a file or given its size keeps it.
class QV_EXPORT QVImageGenerator : public QVElement {
public:
    static constexpr std::uint32_t kGeneratorFolderID = 1;
    static constexpr std::uint32_t kWidthID = 300;
    static constexpr std::uint32_t kHeightID = 301;
    static constexpr std::uint32_t kPixelAspectRatioID = 302;

    QVImageGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageGenerator(const QVImageGenerator& source, std::uint32_t copyFlags);
    ~QVImageGenerator() override;

    // --- Operations overridden, in slot order -------------------------------------------

    /// The element's assignment; the source must be an image generator
    /// (std::bad_cast otherwise, after the element's part), whose width and
    /// height are then taken.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// Nothing to evaluate: 0.
    long eval(const QVRenderParams& params) override;
    /// None.
    QVSceneNode* getInput() override;
    /// Marks the bounds initialised (a generator read from a file keeps its
    /// size), then reads as an element.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Takes the project's size and duration the first time (see the source).
    void didAddToScene(QVScene* scene) override;
    bool hasDescendants() const override;
    std::uint32_t numberOfDescendants() const override;
    /// The aspect-ratio channel at time zero.
    double getPixelAspectRatio() const override;
    /// The width × height rectangle centred on the origin at the state's
    /// time. (Declared here until the element declares it.)
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// False: a generator's picture does not change by itself.
    bool variesOverTime() override;
    /// A generator render source (QVVxGenerator) on this generator and a
    /// copy of the parameters; the graph state and the switch are not used.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;

    // --- Operations added after the element's, in slot order ---------------------------------

    /// Renames the generator folder (without undo), then the object.
    void setName(const KWString& name, bool withUndo = false) override;
    /// A copy of the factory's prototype names its generator folder after
    /// itself, as a node built with its name does.
    void didCreateCopyForCopyOnWrite() override;
    /// The project duration while in a scene, else zero.
    CMTime getNaturalDuration() override;
    /// 6, as a one-frame item.
    std::uint32_t getNaturalDurationFlags() override;
    /// A duration not above zero becomes the project's full duration when
    /// the node is in a scene; then (offset, duration) is the time extent.
    virtual void setTimeOffsetAndDuration(const CMTime& offset, const CMTime& duration);
    /// False; the name is left alone.
    virtual bool isPluginMissing(KWString* name);
    /// False: hard edges.
    virtual bool filteredEdges();

    // --- Render hooks the generator's render source calls (QVVxGenerator) -------------------

    /// How much of the pixel transform the generator renders itself.
    /// @throws KWUnsupportedOperationException "subclass must implement" here.
    virtual int pixelTransformSupport(const VxRenderParameters& parameters, QVRenderParams& params);
    /// The generator's image-graph node for the pull.
    /// @throws KWUnsupportedOperationException "subclass must implement" here.
    virtual NBRef<NBNode> getNimbrel(VxAgent& agent, const QVRenderParams& params);

    // --- Not virtual ----------------------------------------------------------------------------

    /// Makes (width, height, aspect ratio) the channels' defaults, resets them
    /// in that order and marks the bounds initialised.
    void initializeGeneratorBounds(float width, float height, float pixelAspectRatio);
    bool areBoundsInitialized() const { return _boundsInitialized; }

    QVChannelFolder& getGeneratorFolder() { return _generatorFolder; }
    QVChannelUint32& getWidthChannel() { return _width; }
    QVChannelUint32& getHeightChannel() { return _height; }
    QVChannelAspectRatio& getPixelAspectRatioChannel() { return _pixelAspectRatioChannel; }

    /// Puts `own` in the place of the `occurrence`-th child of `folder` with
    /// ID `id` (a clone a deep copy made) and deletes that clone; appends
    /// `own` when there is none.
    static void replaceCopiedChild(QVChannelFolder& folder, QVChannelBase* own, std::uint32_t id,
                                   std::uint32_t occurrence);

private:
    QVChannelFolder _generatorFolder;
    QVChannelUint32 _width;
    QVChannelUint32 _height;
    QVChannelAspectRatio _pixelAspectRatioChannel;
    bool _boundsInitialized = false;
};
