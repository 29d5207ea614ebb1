/*
 * Builds a channel folder with opacity, softness, uniform softness and colour, and uses the
 * folder's own enabled flag as the shadow switch, so no separate channel holds that state. New
 * folders pass through the main constructor, which ends in initChannels(). Copies skip
 * initChannels() and take their settings from the source's channels.
 */
#include <Talvex/CompositorObject/QVFolderLightShadow.h>

#include <paramlink/QVChannelFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelInfo.h>

namespace {

constexpr std::uint32_t kShadowFoldFlags = 15 | 0x20000;

const QVChannelInfo* shadowSoftnessInfo()
{
    // Built on the first call and then reused. The range here is 0 to 20, while initChannels()
    // lets the channel itself go up to 500; the step sizes come from the shared info of double
    // channels.
    static const QVChannelInfo* info = [] {
        const QVChannelInfo* base = QVChannelDouble::getSharedInfo();
        return new QVChannelInfo(0, 20, base->getCoarseStep(), base->getFineStep(), 1, "");
    }();
    return info;
}

// Returns the folder so that the emptying can run inside a member initializer.
QVChannelFolder* shadowEmptied(QVChannelFolder& folder)
{
    folder.deleteAllDescendants();
    return &folder;
}

} // namespace

QVFolderLightShadow::QVFolderLightShadow(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags, bool)
    : QVChannelFolder(factory, name, parent, id, flags),
      _opacity(1.0, QVLocalizedString("Channel Lighting Shadow Opacity"), this, kOpacityID, 0),
      _softness(0.0, QVLocalizedString("Channel Lighting Shadow Softness"), this, kSoftnessID, 0, nullptr,
                shadowSoftnessInfo()),
      _uniformSoftness(true, QVLocalizedString("Channel Lighting Shadow Uniform Softness"), this, kUniformSoftnessID,
                       0),
      _color(QVLocalizedString("Channel Lighting Shadow Color"), this, kColorID, 0, 5)
{
    initChannels();
}

QVFolderLightShadow::QVFolderLightShadow(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags)
    : QVFolderLightShadow(QVChannelFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVFolderLightShadow::QVFolderLightShadow(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVFolderLightShadow(factory, name, nullptr, id, 0)
{
}

// The base copy leaves clones under the same IDs, so they are deleted while _opacity's parent
// argument is evaluated. This relies on _opacity being the first member declared: emptying the
// folder later would also remove members already attached.
QVFolderLightShadow::QVFolderLightShadow(const QVFolderLightShadow& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent),
      _opacity(other._opacity, shadowEmptied(*this)),
      _softness(other._softness, this),
      _uniformSoftness(other._uniformSoftness, this),
      _color(other._color, this)
{
}

QVFolderLightShadow::~QVFolderLightShadow() = default;

void QVFolderLightShadow::initChannels()
{
    _opacity.setMax(10);
    _softness.setMin(0);
    _softness.setMax(500);
    // The default is changed first because reset() goes back to it; this makes the starting colour
    // black.
    for (QVChannelDouble* c : {&_color.getRed(), &_color.getGreen(), &_color.getBlue()}) {
        c->setDefaultValue(0);
        c->reset();
    }
    setFoldFlag(kShadowFoldFlags);
    disable(false);
    // Must stay last, so that the saved default includes the limits' effects, the black colour and
    // the disabled state.
    saveStateAsDefault();
}

bool QVFolderLightShadow::hasShadows(const CMTime&) const { return isEnabled(false, false); }

void QVFolderLightShadow::hasShadows(const CMTime&, bool on) { enable(on, false); }
