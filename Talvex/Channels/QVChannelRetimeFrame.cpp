/*
 * Builds the media-frame channel on the plain double channel and keeps one flag, kRetimeFrameFlag,
 * set along every path that creates or reads it. Constructors and readAttributes each put the flag
 * back after the base has run, while sampling over a frame range is passed on to the Chronalg
 * utility. The two free functions hand out the factory singletons as base pointers.
 */
#include <Talvex/Channels/QVChannelRetimeFrame.h>

#include <Talvex/Application/Factories/QVChannelEnumRetime_Factory.h>
#include <Talvex/Application/Factories/QVChannelRetimeFrame_Factory.h>

#include <chronalg/ChannelOutputValuesUtil.h>

QVChannelRetimeFrame::QVChannelRetimeFrame(double defaultValue, const KWString& name, QVChannelFolder* parent,
                                           std::uint32_t id, std::uint64_t flags)
    : QVChannelDouble(defaultValue, name, parent, id, flags | kRetimeFrameFlag)
{
    setFactory(QVChannelRetimeFrame_Factory::getInstance());
}

QVChannelRetimeFrame::QVChannelRetimeFrame(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelDouble(factory, name, id)
{
    setFlag(kRetimeFrameFlag);
}

QVChannelRetimeFrame::QVChannelRetimeFrame(const QVChannelRetimeFrame& other, QVChannelFolder* parent)
    : QVChannelDouble(other, parent)
{
    // A copy keeps the source's factory; the singleton steps in only when the source has none, so
    // the copy does not end up without one.
    setFactory(other.getFactory() ? other.getFactory() : QVChannelRetimeFrame_Factory::getInstance());
    setFlag(kRetimeFrameFlag);
}

QVChannelRetimeFrame::~QVChannelRetimeFrame() = default;

QVChannelBase* QVChannelRetimeFrame::clone() const
{
    return new QVChannelRetimeFrame(*this, nullptr);
}

void QVChannelRetimeFrame::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    QVChannelDouble::readAttributes(stream, element);
    // Must follow the base read, which takes the flags from the file: a file lacking this bit
    // would otherwise leave the channel without it.
    setFlag(kRetimeFrameFlag);
}

void QVChannelRetimeFrame::getOutputValues(double first, double end, const CMTime& frameDuration,
                                           Chronalg::IntervalSet<double>& out)
{
    Chronalg::ChannelOutputValuesUtil::getOutputValues(this, first, end, frameDuration, out);
}

QVChannelFactory* getQVChannelRetimeFrame_FactoryBase()
{
    return QVChannelRetimeFrame_Factory::getInstance();
}

QVChannelFactory* getQVChannelEnumRetime_FactoryBase()
{
    return QVChannelEnumRetime_Factory::getInstance();
}
