/*
 * Wraps a channel folder as one snapshot: the folder is the storage, and the two channel pointers
 * are shortcuts into it. Whichever constructor runs, adoptChannels comes last and makes what the
 * folder lacks, so the accessors can use both channels without a null test. Values are read and
 * written at time zero.
 */
#include <Talvex/CompositorObject/QVRigSnapshot.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMath.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

namespace {

constexpr std::uint32_t kPositionID = 1;
constexpr std::uint32_t kInterpolationID = 2;

} // namespace

QVRigSnapshot::QVRigSnapshot(std::uint32_t id, QVChannelFolder* parent)
    : _root(new QVChannelFolder(nullptr, QVLocalizedString("Rig Snapshot Root"), parent, id, 0))
{
    adoptChannels();
}

QVRigSnapshot::QVRigSnapshot(QVChannelFolder* root) : _root(root) { adoptChannels(); }

QVRigSnapshot::QVRigSnapshot(const QVRigSnapshot& source, QVChannelFolder* parent)
    : _root(dynamic_cast<QVChannelFolder*>(source._root->clone()))
{
    // When the clone is no folder, an empty one with the source's ID takes its place.
    if (!_root)
        _root = new QVChannelFolder(nullptr, QVLocalizedString("Rig Snapshot Root"), nullptr, source.getID(), 0);
    if (parent)
        parent->push_back(_root);
    adoptChannels();
}

QVRigSnapshot::~QVRigSnapshot()
{
    // The parent must let go of the folder first, or it would keep a pointer to a deleted child.
    if (QVChannelFolder* parent = _root->getParent())
        parent->removeDescendant(_root);
    delete _root;
}

void QVRigSnapshot::adoptChannels()
{
    _position = dynamic_cast<QVChannelDouble*>(_root->getChildWithID(kPositionID));
    if (!_position)
        _position = new QVChannelDouble(0.0, QVLocalizedString("Rig Snapshot Value"), _root, kPositionID, 0);
    _interpolation = dynamic_cast<QVChannelEnum*>(_root->getChildWithID(kInterpolationID));
    if (!_interpolation)
        _interpolation = new QVChannelEnum(1, QVLocalizedString("Rig Snapshot Interpolation Enum"),
                                           QVLocalizedString("Rig Snapshot Interpolation"), _root, kInterpolationID, 0);
}

std::uint32_t QVRigSnapshot::getID() const { return _root->getID(); }

double QVRigSnapshot::getPosition() const { return _position->getValueAsDouble(kCMTimeZero); }

void QVRigSnapshot::setPosition(double position) { _position->setValue(kCMTimeZero, position); }

double QVRigSnapshot::applyInterpolation(double t) const
{
    // For t = 0.25, hold answers 0 and linear 0.25; a kind not listed here is treated as linear.
    switch (_interpolation->getValueAsInt(kCMTimeZero)) {
    case 0: return 0.0;
    case 1: return t;
    case 2: {
        double value = t;
        KWMath::easeInOut(t, 0.5, 0.5, 0.0, 1.0, &value, nullptr);
        return value;
    }
    default: return t;
    }
}
