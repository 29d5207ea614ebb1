/*
 * Extends the gradient channel with a type and with start and end points, held as subchannels. The
 * constructors that make a new gradient expand one macro for the three subchannels and then call
 * initPoints, which moves the end point off the origin. The copy constructor builds the
 * subchannels from the other gradient instead, clone goes through it with no parent, and copy
 * carries the three over into a gradient that already exists.
 */
#include <paramlink/QVChannelGradientPositioned.h>

#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactoryIDs.h>

const KWUUID QVChannelGradientPositioned::kFactoryID = QVFactoryIDs::kChannelGradientPositioned;
const KWUUID QVChannelGradientPositioned::kFactoryParentID = QVFactoryIDs::kChannelGradient;

// Type, start point (0, 0) and end point (0, 100) of the gradient vector.
#define QV_GRADIENT_POSITIONED_SUBCHANNELS                                                                      \
    _type(0, "Linear;Radial", "Type", this, kTypeID, 0), _start("Start", this, kStartID, 0),                      \
        _end("End", this, kEndID, 0)


QVChannelFactory* getQVChannelGradientPositioned_FactoryBase()
{
    return QVChannelFactoryFor<QVChannelGradientPositioned>::getInstance();
}

QVChannelGradientPositioned::QVChannelGradientPositioned(const KWString& name, QVChannelFolder* parent,
                                                         std::uint32_t id, std::uint64_t flags)
    : QVChannelGradient(getQVChannelGradientPositioned_FactoryBase(), name, parent, id, flags),
      QV_GRADIENT_POSITIONED_SUBCHANNELS
{
    initPoints();
}

// Takes the factory from the caller, so a derived class can pass its own; the constructor above
// fills in this class's factory.
QVChannelGradientPositioned::QVChannelGradientPositioned(QVFactory* factory, const KWString& name,
                                                         QVChannelFolder* parent, std::uint32_t id,
                                                         std::uint64_t flags)
    : QVChannelGradient(factory, name, parent, id, flags), QV_GRADIENT_POSITIONED_SUBCHANNELS
{
    initPoints();
}

QVChannelGradientPositioned::QVChannelGradientPositioned(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelGradient(factory, name, id), QV_GRADIENT_POSITIONED_SUBCHANNELS
{
    initPoints();
}

// initPoints is left out here: it would put the end point's Y back to 100 over the copied value.
// Each subchannel gets the new object as its parent, not the one it was copied from.
QVChannelGradientPositioned::QVChannelGradientPositioned(const QVChannelGradientPositioned& other,
                                                         QVChannelFolder* parent)
    : QVChannelGradient(other, parent), _type(other._type, this), _start(other._start, this), _end(other._end, this),
      _doNotSerializeAsRoot(other._doNotSerializeAsRoot), _hidesOnScreenControl(other._hidesOnScreenControl)
{
}

QVChannelGradientPositioned::~QVChannelGradientPositioned() = default;

bool QVChannelGradientPositioned::copy(const QVChannelBase* other, bool copyID)
{
    const bool result = QVChannelGradient::copy(other, copyID);
    // Another kind of channel gets only the inherited copy, and type and points stay as they are.
    // The result is the base class's answer either way.
    if (const auto* gradient = dynamic_cast<const QVChannelGradientPositioned*>(other);
        gradient && gradient != this) {
        _type.copy(&gradient->_type, copyID);
        _start.copy(&gradient->_start, copyID);
        _end.copy(&gradient->_end, copyID);
    }
    return result;
}

QVChannelBase* QVChannelGradientPositioned::clone() const
{
    return new QVChannelGradientPositioned(*this, nullptr);
}

bool QVChannelGradientPositioned::parseEnd(KWSerializerReadStream& stream)
{
    return QVChannelGradient::parseEnd(stream);
}

int QVChannelGradientPositioned::getGradientType(const CMTime& t) const { return _type.getValueAsInt(t); }

void QVChannelGradientPositioned::initPoints()
{
    _end.getY().setDefaultValue(100.0);
    _end.getY().setValue(kCMTimeZero, 100.0, false);
    // Saving comes last, so that the saved state already holds the 100.
    _end.getY().saveStateAsDefault();
}
