#include <Talvex/CompositorObject/QVImageEnvironment.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <Vantrix/VxGeode.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>

#include <vector>

namespace {

// Hidden and kept at its default state: never used by this class.
constexpr std::uint64_t kEnvUnused = 0x8002;

void envHide(QVChannelBase& channel)
{
    channel.setFlag(kEnvUnused);
    channel.saveStateAsDefault();
}

} // namespace

QVImageEnvironment::QVImageEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageGenerator(factory, name, objectID),
      _environmentFolder(nullptr, name, &getObjectFolder(), kEnvironmentFolderID, 0)
{
    setupEnvironmentChannels();
}

QVImageEnvironment::QVImageEnvironment(const QVImageEnvironment& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags), _environmentFolder(source._environmentFolder, nullptr),
      _timeExtentSet(source._timeExtentSet)
{
    // The second folder with ID 1 in the object folder is the environment's.
    replaceCopiedChild(getObjectFolder(), &_environmentFolder, kEnvironmentFolderID, 1);
    setupEnvironmentChannels();
}

QVImageEnvironment::~QVImageEnvironment() = default;

void QVImageEnvironment::setupEnvironmentChannels()
{
    envHide(getPositionChannel());
    envHide(getScaleChannel());
    envHide(getShearChannel());
    envHide(getAnchorPointChannel());
    hideElementOptions();
}

void QVImageEnvironment::hideElementOptions()
{
    // Taken from the element itself: their names are the translated texts
    // and say nothing about which is which.
    envHide(getReflectionFolder());
    envHide(getLightingFolder());
    envHide(getDropShadowFolder());
    envHide(getFourCornerChannel());
    envHide(getCropChannel());
}

namespace {

// The flags of the channels the element's hidden-channel updates touch.
std::vector<std::uint64_t> envOptionFlags(QVImageEnvironment& environment)
{
    return {environment.getReflectionFolder().getFlags(),   environment.getLightingFolder().getFlags(),
            environment.getElementShadowsFolder().getFlags(), environment.getDropShadowFolder().getFlags(),
            environment.getFourCornerChannel().getFlags(),    environment.getCropChannel().getFlags(),
            environment.getCastsReflectionChannel().getFlags()};
}

} // namespace

bool QVImageEnvironment::updateHiddenChannels(bool announce)
{
    const std::vector<std::uint64_t> before = envOptionFlags(*this);
    QVImageGenerator::updateHiddenChannels(announce);
    hideElementOptions();
    return envOptionFlags(*this) != before;
}

bool QVImageEnvironment::setLightChannels()
{
    const std::vector<std::uint64_t> before = envOptionFlags(*this);
    QVImageGenerator::setLightChannels();
    envHide(getLightingFolder());
    return envOptionFlags(*this) != before;
}

QVSceneNode& QVImageEnvironment::operator=(const QVSceneNode& other)
{
    QVElement::operator=(other);
    setupEnvironmentChannels();
    return *this;
}

long QVImageEnvironment::eval(const QVRenderParams&) { return 0; }

QVSceneNode* QVImageEnvironment::getInput() { return nullptr; }

bool QVImageEnvironment::parseBegin(KWSerializerReadStream& stream)
{
    _timeExtentSet = true;
    return QVElement::parseBegin(stream);
}

void QVImageEnvironment::didAddToScene(QVScene* scene)
{
    QVTransformNode::didAddToScene(scene);
    if (_timeExtentSet)
        return;
    _timeExtentSet = true;
    KWTimeRange extent = getTimeExtent();
    if (scene) {
        const QVSceneSettings& settings = scene->getSettings();
        extent.duration = CMTimeMultiply(settings.getFrameDuration(), static_cast<std::int32_t>(settings.duration));
    }
    setTimeExtent(extent, false);
}

bool QVImageEnvironment::hasDescendants() const { return false; }

std::uint32_t QVImageEnvironment::numberOfDescendants() const { return 0; }

void QVImageEnvironment::getOriginalBounds(KWRect<double>& rect, const QVRenderState&)
{
    rect.width = -1;
    rect.height = -1;
}

bool QVImageEnvironment::variesOverTime() { return false; }

bool QVImageEnvironment::isLit(const QVRenderParams&) const { return false; }

void QVImageEnvironment::setGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state,
                                            VxGeode& geode)
{
    QVElement::setGeodeProperties(params, state, geode);
    geode.farAway = true;
}

void QVImageEnvironment::setName(const KWString& name, bool withUndo)
{
    _environmentFolder.setName(name, false);
    QVObjectManipulator::setName(name, withUndo);
}

void QVImageEnvironment::didCreateCopyForCopyOnWrite()
{
    QVImageGenerator::didCreateCopyForCopyOnWrite();
    _environmentFolder.setName(getName(), false);
}

CMTime QVImageEnvironment::getNaturalDuration() { return QVImageGenerator::getNaturalDuration(); }

std::uint32_t QVImageEnvironment::getNaturalDurationFlags() { return QVImageGenerator::getNaturalDurationFlags(); }

void QVImageEnvironment::setTimeOffsetAndDuration(const CMTime& offset, const CMTime& duration)
{
    CMTime length = duration;
    if (CMTimeCompare(length, kCMTimeZero) <= 0) {
        if (const QVScene* scene = getScene()) {
            const QVSceneSettings& settings = scene->getSettings();
            length = CMTimeMultiply(settings.getFrameDuration(), static_cast<std::int32_t>(settings.duration));
        }
    }
    setTimeExtent(KWTimeRange(offset, length), false);
}

bool QVImageEnvironment::isPluginMissing(KWString*) { return false; }
