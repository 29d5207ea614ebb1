#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVVxGenerator.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWException.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>

namespace {

// Size of a generator that joins no scene.
constexpr float kIgDefaultWidth = 720;
constexpr float kIgDefaultHeight = 486;

// The channel library's "in the inspector's overlay" bit, cleared on the
// aspect ratio.
constexpr std::uint64_t kIgInHUD = kQVChannelFlagInHUD;

bool igIsQuiet() { return theApp != nullptr && theApp->noUI; }

// The project's full length: frame duration × duration in frames.
CMTime igProjectDuration(const QVScene& scene)
{
    const QVSceneSettings& settings = scene.getSettings();
    return CMTimeMultiply(settings.getFrameDuration(), static_cast<std::int32_t>(settings.duration));
}

void igSetupSize(QVChannelUint32& channel)
{
    channel.setMin(1);
    // The default follows the minimum as the value does: a default below it
    // would be written and read back as another number.
    channel.setDefaultValue(channel.getDefaultValue());
    channel.setSliderMin(1);
    channel.setFlag(kQVChannelFlagAlwaysSave);
}

} // namespace

QVImageGenerator::QVImageGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID),
      _generatorFolder(nullptr, name, &getObjectFolder(), kGeneratorFolderID, 0),
      _width(0u, QVLocalizedString("Channel Generator Width"), &_generatorFolder, kWidthID, 0),
      _height(0u, QVLocalizedString("Channel Generator Height"), &_generatorFolder, kHeightID, 0),
      _pixelAspectRatioChannel(QVLocalizedString("Channel Generator Pixel Aspect Ratio"), &_generatorFolder,
                               kPixelAspectRatioID, 0)
{
    _pixelAspectRatioChannel.resetFlag(kIgInHUD);
    _pixelAspectRatioChannel.saveStateAsDefault();
    igSetupSize(_width);
    igSetupSize(_height);
}

QVImageGenerator::QVImageGenerator(const QVImageGenerator& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags),
      _generatorFolder(source._generatorFolder, nullptr),
      _width(source._width, [this]() {
          _generatorFolder.deleteAllDescendants();
          return &_generatorFolder;
      }()),
      _height(source._height, &_generatorFolder),
      _pixelAspectRatioChannel(source._pixelAspectRatioChannel, &_generatorFolder),
      _boundsInitialized(source._boundsInitialized)
{
    // The object folder came with a clone of the source's generator folder:
    // this node's own takes its place.
    replaceCopiedChild(getObjectFolder(), &_generatorFolder, kGeneratorFolderID, 0);
}

QVImageGenerator::~QVImageGenerator() = default;

void QVImageGenerator::replaceCopiedChild(QVChannelFolder& folder, QVChannelBase* own, std::uint32_t id,
                                          std::uint32_t occurrence)
{
    QVChannelBase* clone = nullptr;
    std::uint32_t seen = 0;
    for (QVChannelBase* child : folder.getChildren()) {
        if (child != own && child->getID() == id && seen++ == occurrence) {
            clone = child;
            break;
        }
    }
    if (clone) {
        folder.insertDescendantBefore(own, clone);
        folder.deleteDescendant(clone);
    } else {
        folder.push_back(own);
    }
}

// --- Overrides -----------------------------------------------------------------------------------

QVSceneNode& QVImageGenerator::operator=(const QVSceneNode& other)
{
    QVElement::operator=(other);
    const auto& source = dynamic_cast<const QVImageGenerator&>(other);
    _width.assign(&source._width);
    _height.assign(&source._height);
    return *this;
}

long QVImageGenerator::eval(const QVRenderParams&) { return 0; }

QVSceneNode* QVImageGenerator::getInput() { return nullptr; }

bool QVImageGenerator::parseBegin(KWSerializerReadStream& stream)
{
    _boundsInitialized = true;
    return QVElement::parseBegin(stream);
}

void QVImageGenerator::didAddToScene(QVScene* scene)
{
    QVElement::didAddToScene(scene);

    float width = kIgDefaultWidth;
    float height = kIgDefaultHeight;
    float aspect = 1.0f;
    CMTime duration = kCMTimeZero;
    if (scene) {
        const QVSceneSettings& settings = scene->getSettings();
        width = static_cast<float>(settings.width);
        height = static_cast<float>(settings.height);
        aspect = static_cast<float>(settings.pixelAspectRatio);
        const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        if (igIsQuiet() || preferences->getUseProjectDurationForStills())
            duration = scene->getTimeRange().duration;
        else
            duration = preferences->getDefaultStillDuration(settings.getFrameDuration());
    }

    KWTimeRange extent = getTimeExtent();
    if (!_boundsInitialized || _pixelAspectRatioChannel.getValueAsDouble(kCMTimeZero) == 0.0) {
        _width.setDefaultValue(width);
        _height.setDefaultValue(height);
        _pixelAspectRatioChannel.setDefaultValue(aspect);
        _width.reset();
        _height.reset();
        _pixelAspectRatioChannel.reset();
        _boundsInitialized = true;
        extent.duration = duration;
        setTimeExtent(extent, false);
    }
    if (CMTimeCompare(extent.duration, kCMTimeZero) == 0) {
        extent.duration = duration;
        setTimeExtent(extent, false);
    }
    _width.setSliderMax(width);
    _height.setSliderMax(height);
}

bool QVImageGenerator::hasDescendants() const { return false; }

std::uint32_t QVImageGenerator::numberOfDescendants() const { return 0; }

double QVImageGenerator::getPixelAspectRatio() const { return _pixelAspectRatioChannel.getValueAsDouble(kCMTimeZero); }

void QVImageGenerator::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    const double width = _width.getValueAsDouble(state.getTime());
    const double height = _height.getValueAsDouble(state.getTime());
    rect = KWRect<double>(-width / 2, -height / 2, width, height);
}

bool QVImageGenerator::variesOverTime() { return false; }

void QVImageGenerator::setName(const KWString& name, bool withUndo)
{
    _generatorFolder.setName(name, false);
    QVElement::setName(name, withUndo);
}

void QVImageGenerator::didCreateCopyForCopyOnWrite()
{
    QVElement::didCreateCopyForCopyOnWrite();
    _generatorFolder.setName(getName(), false);
}

CMTime QVImageGenerator::getNaturalDuration()
{
    const QVScene* scene = getScene();
    return scene ? scene->getTimeRange().duration : kCMTimeZero;
}

std::uint32_t QVImageGenerator::getNaturalDurationFlags() { return 6; }

void QVImageGenerator::setTimeOffsetAndDuration(const CMTime& offset, const CMTime& duration)
{
    CMTime length = duration;
    if (CMTimeCompare(length, kCMTimeZero) <= 0) {
        if (const QVScene* scene = getScene())
            length = igProjectDuration(*scene);
    }
    setTimeExtent(KWTimeRange(offset, length), false);
}

bool QVImageGenerator::isPluginMissing(KWString*) { return false; }

bool QVImageGenerator::filteredEdges() { return false; }

void QVImageGenerator::initializeGeneratorBounds(float width, float height, float pixelAspectRatio)
{
    _width.setDefaultValue(width);
    _width.reset();
    _height.setDefaultValue(height);
    _height.reset();
    _pixelAspectRatioChannel.setDefaultValue(pixelAspectRatio);
    _pixelAspectRatioChannel.reset();
    _boundsInitialized = true;
}

KWPtr<VxImageSource> QVImageGenerator::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState&,
                                                             bool)
{
    return KWPtr<VxImageSource>(new QVVxGenerator(this, params));
}

// --- Render hooks of the generator source --------------------------------------------------------
// A generator that renders says how; this base cannot.

int QVImageGenerator::pixelTransformSupport(const VxRenderParameters&, QVRenderParams&)
{
    throw KWUnsupportedOperationException("subclass must implement", "CompositorObject/QVImageGenerator", 227);
}

NBRef<NBNode> QVImageGenerator::getNimbrel(VxAgent&, const QVRenderParams&)
{
    throw KWUnsupportedOperationException("subclass must implement", "CompositorObject/QVImageGenerator", 232);
}
