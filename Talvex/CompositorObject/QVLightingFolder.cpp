#include <Talvex/CompositorObject/QVLightingFolder.h>

#include <Talvex/Application/Factories/QVLightingFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Vantrix/VxMaterialProperties.h>

#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveDouble.h>

#include <initializer_list>

namespace {

constexpr std::uint64_t kLfOldFolderFlags = kQVChannelFlagHidden | kQVChannelFlagNotSaved;

// Shared by every lighting folder, made once and kept for the process.
const QVChannelImpl* lfShininessImpl()
{
    static const QVChannelImpl* impl = new QVChannelImpl(new QVCurveDouble(50), 50, 1, true, 0, 100);
    return impl;
}

const QVChannelInfo* lfShininessInfo()
{
    static const QVChannelInfo* info = new QVChannelInfo(0, 100, 1, 0.01, 1, "");
    return info;
}

/// Puts `own` in the place of the copied folder's clone with the same ID
/// (the copy of a folder clones every child); appends it when there is none.
void lfTakeClonePlace(QVChannelFolder& folder, QVChannelBase& own)
{
    for (QVChannelBase* child : folder.getChildren()) {
        if (child != &own && child->getID() == own.getID()) {
            folder.insertDescendantBefore(&own, child);
            folder.deleteDescendant(child);
            return;
        }
    }
    folder.push_back(&own);
}

bool lfOlderThan56(const KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    return major < 5 || (major == 5 && stream.getMinorVersion() < 6);
}

} // namespace

QVLightingFolder::QVLightingFolder(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                   std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags),
      _lighting(0, QVLocalizedString("Channel Lighting Parameter"), QVLocalizedString("Channel Lighting Switch"), this,
                kLightingID, 0),
      _specularity(false, QVLocalizedString("Channel Material Specularity Toggle"), this, kSpecularityID, 0),
      _shininess(50.0, QVLocalizedString("Channel Material Shininess Index"), this, kShininessID,
                 kQVChannelFlagDisabled, lfShininessImpl(), lfShininessInfo()),
      _oldFolder(QVLocalizedString("Channel Material Properties"), this, kOldFolderID, kLfOldFolderFlags)
{
    _shininess.setMin(0);
    _shininess.setMax(100);
}

QVLightingFolder::QVLightingFolder(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVLightingFolder(factory, name, nullptr, id, 0)
{
}

QVLightingFolder::QVLightingFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                   std::uint64_t flags)
    : QVLightingFolder(QVLightingFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVLightingFolder::QVLightingFolder(const QVLightingFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent),
      _lighting(other._lighting, nullptr),
      _specularity(other._specularity, nullptr),
      _shininess(other._shininess, nullptr),
      _oldFolder(other._oldFolder, nullptr)
{
    for (QVChannelBase* own : std::initializer_list<QVChannelBase*>{&_lighting, &_specularity, &_shininess, &_oldFolder})
        lfTakeClonePlace(*this, *own);
}

QVLightingFolder::~QVLightingFolder() = default;

QVChannelBase* QVLightingFolder::clone() const { return new QVLightingFolder(*this, nullptr); }

void QVLightingFolder::reset() { QVChannelFolder::reset(); }

void QVLightingFolder::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    QVChannelFolder::writeBody(stream, a, b, c);
}

bool QVLightingFolder::parseEnd(KWSerializerReadStream& stream)
{
    if (!QVChannelFolder::parseEnd(stream))
        return false;
    if (lfOlderThan56(stream)) {
        QVChannelDouble& oldShininess = _oldFolder.shininess();
        // A folder's switch holds no keys in this channel library: its state
        // alone stands for the old highlight switch.
        const bool set = oldShininess.isAnimated() ||
                         oldShininess.getValueAsDouble(kCMTimeZero) != oldShininess.getDefaultValue() ||
                         _oldFolder.isEnabled(false, false);
        if (set) {
            _specularity.setValue(kCMTimeZero, _oldFolder.isEnabled(false, false) ? 1.0 : 0.0);
            if (oldShininess.isAnimated())
                _shininess.copyKeyframesFromChannel(kCMTimeZero, &oldShininess);
            _shininess.setValue(kCMTimeZero, oldShininess.getValueAsDouble(kCMTimeZero));
        }
    }
    // The old folder is never kept: it is reset and hidden after every read.
    _oldFolder.resetToDefault();
    _oldFolder.setFlag(kLfOldFolderFlags);
    return true;
}

QVLightingFolder& QVLightingFolder::copy(const QVLightingFolder& other, const CMTime& t)
{
    if (&other == this)
        return *this;
    _lighting.setValue(kCMTimeZero, other._lighting.getValueAsInt(t));
    _specularity.setValue(kCMTimeZero, other._specularity.getValueAsInt(t));
    _shininess.setValue(t, other._shininess.getValueAsDouble(t));
    _oldFolder.copy(other._oldFolder, t);
    return *this;
}

QVLightingFolder& QVLightingFolder::operator=(const QVLightingFolder& other)
{
    if (&other != this)
        assign(&other);
    return *this;
}

VxMaterialProperties* QVLightingFolder::buildVxMaterialProperties(const CMTime& t) const
{
    auto* properties = new VxMaterialProperties();
    const KWWorkingColorVector white(1, 1, 1, 1);
    properties->colorA = white;
    properties->colorB = white;
    properties->colorC = KWWorkingColorVector(0, 0, 0, 0);
    properties->specularColor = white;
    properties->shininess = _shininess.getValueAsDouble(t);
    properties->specular = _specularity.getValueAsDouble(t) != 0.0;
    properties->lit = true;
    properties->flagB = true;
    return properties;
}
