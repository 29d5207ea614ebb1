/*
 * Provides the common base for folders that hold a material layer's sequence channels, with a
 * neutral placement for kinds that have no channels of their own. Copying goes through the
 * folder's factory first so that the kind is preserved, and writing uses a header of its own that
 * leaves identifiers out of hashes. Derived kinds build on the helpers at the end: they settle
 * each channel after creating it, copy remaining children when duplicating, and read position and
 * rotation at a time and sequence index.
 */
#include <Talvex/CompositorObject/QVMaterialLayerSequenceFolder.h>

#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerWriteStream.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactory.h>

#include <algorithm>

namespace {

constexpr std::uint64_t kQvSequenceSettleClear = 0x10;
// This is bit 32, so it needs the 64-bit flag type; squeezed into 32 bits it would become 0.
constexpr std::uint64_t kQvSequenceAlwaysSave = 0x100000000ull;
constexpr std::uint64_t kQvSequencePlaceholderFlag = 0x8000;

} // namespace

QVMaterialLayerSequenceFolder::QVMaterialLayerSequenceFolder(QVFactory* factory, const KWString& name,
                                                             QVChannelFolder* parent, std::uint32_t id,
                                                             std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
    // During construction this runs the init of this class, even if a derived class has one of its
    // own. The copy constructors do not call it.
    init();
}

// The flags argument is ignored: the folder starts without a parent and with flags 0 whatever is
// passed.
QVMaterialLayerSequenceFolder::QVMaterialLayerSequenceFolder(QVFactory* factory, const KWString& name, std::uint32_t id,
                                                             std::uint32_t /*flags*/)
    : QVMaterialLayerSequenceFolder(factory, name, nullptr, id, 0)
{
}

QVMaterialLayerSequenceFolder::QVMaterialLayerSequenceFolder(const KWString& name, QVChannelFolder* parent,
                                                             std::uint32_t id, std::uint64_t flags)
    : QVMaterialLayerSequenceFolder(QVMaterialLayerSequenceFolder_Factory::getInstance(), name, parent, id, flags)
{
}

QVMaterialLayerSequenceFolder::QVMaterialLayerSequenceFolder(const QVMaterialLayerSequenceFolder& other,
                                                             QVChannelFolder* parent)
    : QVChannelFolder(other, parent, true)
{
}

// Lets a derived kind pass false, copy the channels it keeps as members itself, and then fetch the
// others with copyOtherChildren.
QVMaterialLayerSequenceFolder::QVMaterialLayerSequenceFolder(const QVMaterialLayerSequenceFolder& other,
                                                             QVChannelFolder* parent, bool copyChildren)
    : QVChannelFolder(other, parent, copyChildren)
{
}

QVMaterialLayerSequenceFolder::~QVMaterialLayerSequenceFolder() = default;

void QVMaterialLayerSequenceFolder::init() {}

QVChannelBase* QVMaterialLayerSequenceFolder::clone() const
{
    // A kind is copied whole through its own factory, so that the copy is of
    // the kind it was made as; a folder of another factory is copied here.
    if (auto* factory = dynamic_cast<QVChannelFactory*>(getFactory()))
        if (QVChannelBase* copy = factory->createChannelCopy(const_cast<QVMaterialLayerSequenceFolder*>(this), 0))
            return copy;
    // Reached when the factory cannot copy channels or returned null. The result is a plain folder
    // of this class with copied children and no parent, so a derived kind that ends up here loses
    // its own type.
    return new QVMaterialLayerSequenceFolder(*this, nullptr, true);
}

void QVMaterialLayerSequenceFolder::writeHeader(KWSerializerWriteStream& stream, bool /*flag*/)
{
    // A stream that offers a hash writer gets the ordinary folder header, and none of the steps
    // below apply to it.
    if (stream.asHashWriteStream() != nullptr) {
        QVChannelFolder::writeHeader(stream, false);
        return;
    }
    const bool hashing = stream.isHashStream();
    stream.pushScope(QVMaterialLayerSequenceScope);
    stream.startElement(kQVChannelScopeParameter);
    stream.writeAttribute(kQVParameterName, getName());
    // The ID and the factory reference are left out when hashing, so two folders that differ only
    // in those get the same header hash. The flags are still written, in the form getWrittenFlags
    // gives for hashing.
    if (!hashing)
        stream.writeAttribute(kQVParameterID, getID());
    stream.writeAttribute(kQVParameterFlags, getWrittenFlags(hashing));
    if (!hashing) {
        QVFactory* factory = getFactoryForSerialization(stream, false);
        // A reference of 0 is treated as none, and the attribute is then left out.
        if (factory != nullptr && factory->fileRefID() != 0)
            stream.writeAttribute(kQVParameterFactoryID, factory->fileRefID());
    }
    stream.popScope();
    // The scope is closed again, but the element started above is not ended in this method; that
    // is left to the caller.
    writeAttributes(stream);
}

void QVMaterialLayerSequenceFolder::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    // Calls QVChannelBase directly and passes over the version in QVChannelFolder, so a change
    // made there has no effect on this class.
    QVChannelBase::markFactoriesForSerialization(stream, flag);
}

// The three placement getters ignore time and index and write every output, so callers need not
// initialise them. Together they describe no change: offset 0, scale 1, rotation 0. Scale has to
// be 1, since 0 would shrink the image to nothing.
void QVMaterialLayerSequenceFolder::getImagePosition(const CMTime&, double& x, double& y, double) const
{
    x = 0.0;
    y = 0.0;
}

void QVMaterialLayerSequenceFolder::getImageScale(const CMTime&, double& x, double& y, double) const
{
    x = 1.0;
    y = 1.0;
}

void QVMaterialLayerSequenceFolder::getImageRotation(const CMTime&, double& x, double& y, double& z, double) const
{
    x = 0.0;
    y = 0.0;
    z = 0.0;
}

// Null tells callers that the folder has no such channel, which matches the fixed values above. A
// kind that returns a channel here should override the matching getter as well.
QVChannelBase* QVMaterialLayerSequenceFolder::translationChannel() const { return nullptr; }
QVChannelBase* QVMaterialLayerSequenceFolder::scaleChannel() const { return nullptr; }
QVChannelBase* QVMaterialLayerSequenceFolder::rotationChannel() const { return nullptr; }

// Meant to be called once for a folder: nothing checks whether a child with kPlaceholderID exists,
// so a second call would add another under the same ID.
void QVMaterialLayerSequenceFolder::addPlaceholderChannel()
{
    auto* placeholder = new QVChannelDouble(0.0, QVLocalizedString("No Sequence Channels"), this, kPlaceholderID, 0);
    placeholder->enable(false, false);
    placeholder->setFlag(kQvSequencePlaceholderFlag);
}

void QVMaterialLayerSequenceFolder::copyOtherChildren(const QVMaterialLayerSequenceFolder& other,
                                                      std::initializer_list<const QVChannelBase*> members)
{
    for (const QVChannelBase* child : other.getChildren())
        if (std::find(members.begin(), members.end(), child) == members.end())
            push_back(child->clone());
}

// Call this when the channel already has its intended starting value, because the last step makes
// the current state the default that a reset returns to.
void QVMaterialLayerSequenceFolder::settle(QVChannelBase& channel)
{
    channel.setFlag(kQvSequenceSettleClear, false);
    channel.setFlag(kQvSequenceAlwaysSave);
    channel.saveStateAsDefault();
}

// For channels that should not be given the always-save flag; otherwise the steps and their order
// are those of settle.
void QVMaterialLayerSequenceFolder::settleWithoutAlwaysSave(QVChannelBase& channel)
{
    channel.setFlag(kQvSequenceSettleClear, false);
    channel.saveStateAsDefault();
}

void QVMaterialLayerSequenceFolder::readPosition(const QVChannelBase& channel, const CMTime& time, double& x,
                                                 double& y, double sequenceIndex)
{
    // The cast is unchecked, so the caller must pass a QVChannel2D; any other class is undefined
    // behaviour. Both parts are read at the same time and index, so the pair belongs together.
    const auto& pair = static_cast<const QVChannel2D&>(channel);
    x = pair.getX().getValueAsDouble(time, sequenceIndex);
    y = pair.getY().getValueAsDouble(time, sequenceIndex);
}

void QVMaterialLayerSequenceFolder::readRotation(const QVChannelBase& channel, const CMTime& time, double& x,
                                                 double& y, double& z, double sequenceIndex)
{
    // The same rule holds here with QVChannel3D. The angles are passed on in the channel's own
    // unit, without conversion.
    const auto& angles = static_cast<const QVChannel3D&>(channel);
    x = angles.getX().getValueAsDouble(time, sequenceIndex);
    y = angles.getY().getValueAsDouble(time, sequenceIndex);
    z = angles.getZ().getValueAsDouble(time, sequenceIndex);
}
