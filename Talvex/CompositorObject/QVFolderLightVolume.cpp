/*
 * Builds the option folder of a volumetric light from eleven channels held as members, the last of
 * them a reference to a clip plane element. The main constructor creates the channels with their
 * starting values and then calls initChannels() for limits and default state. The copy constructor
 * does not call it; it replaces the clones made by the base copy with the members, so that
 * accessors and folder children are the same objects.
 */
#include <Talvex/CompositorObject/QVFolderLightVolume.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelInfo.h>

#include <initializer_list>

namespace {

constexpr std::uint32_t kLvFoldFlags = 15 | 0x20000;

// Density is kept from 0 to 1 and shown as a percentage.
const QVChannelInfo* lvDensityInfo()
{
    // The factor 100 affects display: the starting density of 0.2 reads as 20%. It is built once
    // and shared by the folders.
    static const QVChannelInfo* info = new QVChannelInfo(0, 1, 0.01, 0.001, 100, "%");
    return info;
}

// Swaps own for the child with the same ID, keeping that child's position, or appends own when no
// such child is found.
void lvTakeClonePlace(QVChannelFolder& folder, QVChannelBase& own)
{
    for (QVChannelBase* child : folder.getChildren()) {
        if (child != &own && child->getID() == own.getID()) {
            // Insertion comes first because the clone is the position marker. The loop has to end
            // after the deletion, as the children it walks have changed.
            folder.insertDescendantBefore(&own, child);
            folder.deleteDescendant(child);
            return;
        }
    }
    folder.push_back(&own);
}

} // namespace

// The channels are built in member order, not in ID order: the IDs run 9, 11, 1, 2, 3, 4, 5, 7, 8,
// 6, 10. Reordering the members therefore changes the construction order but not the IDs that
// lookups such as lvTakeClonePlace() match on.
QVFolderLightVolume::QVFolderLightVolume(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                         std::uint32_t id, std::uint64_t flags, bool)
    : QVChannelFolder(factory, name, parent, id, flags),
      _intensityMode(0, QVLocalizedString("Channel Lighting Volume Intensity Param"),
                     QVLocalizedString("Channel Lighting Volume Intensity"), this, kIntensityModeID, 0),
      _intensity(1.0, QVLocalizedString("Channel Light Intensity"), this, kIntensityID, kQVChannelFlagHidden),
      _density(0.2, QVLocalizedString("Channel Lighting Volume Density"), this, kDensityID, 0, nullptr,
               lvDensityInfo()),
      _start(0.0, QVLocalizedString("Channel Lighting Volume Start"), this, kStartID, 0),
      _startSoft(1.0, QVLocalizedString("Channel Lighting Volume Start Soft"), this, kStartSoftID, 0),
      _end(2000.0, QVLocalizedString("Channel Lighting Volume End"), this, kEndID, 0),
      _endSoft(1.0, QVLocalizedString("Channel Lighting Volume End Soft"), this, kEndSoftID, 0),
      _pointSize(10.0, QVLocalizedString("Channel Lighting Volume Point Size"), this, kPointSizeID, 0),
      _pointHalo(10.0, QVLocalizedString("Channel Lighting Volume Point Halo"), this, kPointHaloID, 0),
      _only(false, QVLocalizedString("Channel Lighting Volume Only"), this, kOnlyID, 0),
      _clipPlane(QVLocalizedString("Channel Lighting Volume Clip Plane"), this, kClipPlaneID, 0)
{
    initChannels();
}

QVFolderLightVolume::QVFolderLightVolume(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVFolderLightVolume(factory, name, nullptr, id, 0)
{
}

QVFolderLightVolume::QVFolderLightVolume(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                         std::uint64_t flags)
    : QVFolderLightVolume(nullptr, name, parent, id, flags)
{
}

QVFolderLightVolume::QVFolderLightVolume(const QVFolderLightVolume& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent), _intensityMode(other._intensityMode, nullptr),
      _intensity(other._intensity, nullptr), _density(other._density, nullptr), _start(other._start, nullptr),
      _startSoft(other._startSoft, nullptr), _end(other._end, nullptr), _endSoft(other._endSoft, nullptr),
      _pointSize(other._pointSize, nullptr), _pointHalo(other._pointHalo, nullptr), _only(other._only, nullptr),
      _clipPlane(other._clipPlane, nullptr)
{
    // A new channel member has to be added to this list as well; otherwise the copy's folder would
    // keep the clone while the accessor returned a detached member. The list follows member order,
    // which decides the sequence if channels have to be appended.
    for (QVChannelBase* own : std::initializer_list<QVChannelBase*>{
             &_intensityMode, &_intensity, &_density, &_start, &_startSoft, &_end, &_endSoft, &_pointSize,
             &_pointHalo, &_only, &_clipPlane})
        lvTakeClonePlace(*this, *own);
}

QVFolderLightVolume::~QVFolderLightVolume() = default;

QVChannelBase* QVFolderLightVolume::clone() const { return new QVFolderLightVolume(*this, nullptr); }

QVFolderLightVolume& QVFolderLightVolume::operator=(const QVFolderLightVolume& other)
{
    if (&other != this)
        assign(&other);
    return *this;
}

void QVFolderLightVolume::initChannels()
{
    _intensity.setKeyframable(false);
    // Same bounds as lvDensityInfo(), so the density runs from 0% to 100% as displayed.
    _density.setMin(0);
    _density.setMax(1);
    for (QVChannelDouble* c : {&_start, &_end, &_pointSize, &_pointHalo})
        c->setMin(0);
    // The loop above has already set the lower limit, so the halo ends up between 0 and 100, with
    // 10 as its start value.
    _pointHalo.setMax(100);
    setFoldFlag(kLvFoldFlags);
    disable(false);
    // Saved after disabling, so that the disabled state becomes part of the default.
    saveStateAsDefault();
}
