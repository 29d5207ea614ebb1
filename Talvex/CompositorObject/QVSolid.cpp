#include <Talvex/CompositorObject/QVSolid.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>

namespace {

constexpr double kSolidRed = 0.25;
constexpr double kSolidGreen = 0.6;
constexpr double kSolidBlue = 1.0;
constexpr double kSolidShininess = 90;

void solidSetDefault(QVChannelDouble& channel, double value)
{
    channel.setDefaultValue(value);
    channel.reset();
}

// The inherited size channels mean nothing to a solid: hidden, with the state
// kept as default.
void solidHide(QVChannel& channel)
{
    channel.setFlag(kQVChannelFlagHidden);
    channel.saveStateAsDefault();
}

} // namespace

QVSolid::QVSolid(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageGenerator(factory, name, objectID),
      _materialFolder(nullptr, getClassString("Solid", "Material"), &getGeneratorFolder(), kMaterialFolderID, 0),
      _color(getClassString("Solid", "Color"), &_materialFolder, kColorID, 0),
      _shininess(kSolidShininess, getClassString("Solid", "Shininess"), &_materialFolder, kShininessID, 0)
{
    solidSetDefault(_color.getRed(), kSolidRed);
    solidSetDefault(_color.getGreen(), kSolidGreen);
    solidSetDefault(_color.getBlue(), kSolidBlue);
    solidHide(getWidthChannel());
    solidHide(getHeightChannel());
    solidHide(getPixelAspectRatioChannel());
}

QVSolid::QVSolid(const QVSolid& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags),
      _materialFolder(source._materialFolder, nullptr),
      _color(source._color, [this]() {
          _materialFolder.deleteAllDescendants();
          return &_materialFolder;
      }()),
      _shininess(source._shininess, &_materialFolder)
{
    getGeneratorFolder().push_back(&_materialFolder);
}

QVSolid::~QVSolid() = default;

QVSceneNode& QVSolid::operator=(const QVSceneNode& other)
{
    QVTransformNode::operator=(other); // the element's assignment
    if (const auto* source = dynamic_cast<const QVSolid*>(&other)) {
        _materialFolder.assign(&source->_materialFolder);
        _color.assign(&source->_color);
        _shininess.assign(&source->_shininess);
    }
    return *this;
}

bool QVSolid::is3D() const { return true; }

void QVSolid::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    KWBox<double> box;
    getLocalVolume(box, state);
    rect = KWRect<double>(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
}

KWString QVSolid::getString(const char* text) { return KWString(text); }

KWString QVSolid::getClassString(const char*, const char* text) { return KWString(text); }

KWString QVSolid::getClassString2(const char*, const char*, const char* value) { return KWString(value); }

bool QVSolid::isLocalized() { return false; }
