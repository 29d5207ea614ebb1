/*
 * Defines a blind-data channel that has a factory of its own, together with that factory and the
 * component that builds the channel's inspector row. The factory's create and copy methods all end
 * in one of the channel's constructors, and factory() supplies the one shared factory instance.
 * Calling factory() alone does not add the row's component; that takes Register.
 */
#include <Talvex/Effects/FxFilter/QVChannelColorCorrection.h>

#include <paneline/QVUIComponents.h>
#include <Talvex/Effects/FxFilter/ui/QVExtendaColorCorrectionController.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactoryIDs.h>

#include <memory>
#include <mutex>

const KWUUID QVChannelColorCorrection::kFactoryID{0xFCBBC63Bu, 0xC3FC424Fu, 0xB4919DD4u, 0x4BBB7E86u};
const KWUUID QVChannelColorCorrection::kFactoryParentID = QVFactoryIDs::kChannelBlindData;
const KWUUID QVChannelColorCorrection::kUIComponentID{0x2BDE2703u, 0xE9234A58u, 0xB01B32BEu, 0x03835A18u};

QVChannelColorCorrection::QVChannelColorCorrection(const KWString& name, const void* data, std::size_t size,
                                                   QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelBlindData(factory(), name, data, size, parent, id, flags)
{
    commonInitQVColorCorrectionUIChannel();
}

QVChannelColorCorrection::QVChannelColorCorrection(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelBlindData(factory, name, nullptr, 0, nullptr, id, 0)
{
    commonInitQVColorCorrectionUIChannel();
}

// The base copy constructor does all the work here; the common set-up is not run for copies.
QVChannelColorCorrection::QVChannelColorCorrection(const QVChannelColorCorrection& other, QVChannelFolder* parent)
    : QVChannelBlindData(other, parent)
{
}

QVChannelColorCorrection::~QVChannelColorCorrection() = default;

QVChannelBase* QVChannelColorCorrection::clone() const
{
    // The copy starts without a parent folder, and the caller receives a newly allocated object to
    // place or delete.
    return new QVChannelColorCorrection(*this, nullptr);
}

// Runs at the end of both constructors that make a fresh channel. Whatever factory was passed to
// the second one, the channel leaves with the shared one. The call to info() is made only so that
// the static record exists from the first channel on.
void QVChannelColorCorrection::commonInitQVColorCorrectionUIChannel()
{
    // The bytes have no display record of their own to replace; the factory
    // is the one that names the kind in a file.
    setFactory(factory());
    (void)info();
}

QVChannelFactory* QVChannelColorCorrection::factory()
{
    // The static is initialised once, even when several threads call at the same time. The lambda
    // is handed over as the maker to use if the registry has no factory under this ID. If the
    // registered one is not a channel factory, the cast leaves null, and that null is kept for the
    // life of the process.
    static QVChannelFactory* const instance = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().findOrAddFactory(
        kFactoryID, []() -> QVFactory* { return new QVChannelColorCorrection_Factory(); }));
    return instance;
}

const QVChannelInfo& QVChannelColorCorrection::info()
{
    static const QVChannelInfo record(0.0, 4294967295.0, 1.0, 1.0, 1.0, KWString());
    return record;
}

void QVChannelColorCorrection::Register()
{
    static std::once_flag once;
    // Concurrent first callers wait until both registrations are done. If one of them throws, the
    // flag stays unset and the next call runs the whole block again.
    std::call_once(once, [] {
        factory();
        QVUIComponents::getInstance().addUIComponent(std::make_unique<QVExtendaColorCorrectionController_UIComponent>());
    });
}

QVChannelColorCorrection_Factory::QVChannelColorCorrection_Factory()
    : QVChannelFactory(QVChannelColorCorrection::kFactoryID, QVChannelColorCorrection::kFactoryParentID, 0)
{
}

QVChannelBase* QVChannelColorCorrection_Factory::createChannel(const KWString& name, std::uint32_t channelID)
{
    return new QVChannelColorCorrection(this, name, channelID);
}

QVChannelBase* QVChannelColorCorrection_Factory::createChannelCopy(QVChannelBase* source, std::uint32_t)
{
    // A null source or a channel of another class fails the cast and gives null, so callers must
    // check the result.
    const auto* typed = dynamic_cast<const QVChannelColorCorrection*>(source);
    return typed ? new QVChannelColorCorrection(*typed, nullptr) : nullptr;
}

QVChannelBase* QVChannelColorCorrection_Factory::createChannelInstance(QVChannelBase*)
{
    // This kind makes no instances: createInstance answers null too, whatever the source.
    return nullptr;
}

QVFactoryBase* QVChannelColorCorrection_Factory::create(const KWString& name, std::uint32_t objectID)
{
    return createChannel(name, objectID);
}

QVFactoryBase* QVChannelColorCorrection_Factory::createCopy(QVFactoryBase* source, std::uint32_t copyFlags)
{
    // A source that is not a channel becomes null in this cast, and createChannelCopy passes that
    // on as a null result.
    return createChannelCopy(dynamic_cast<QVChannelBase*>(source), copyFlags);
}

QVFactoryBase* QVChannelColorCorrection_Factory::createInstance(QVFactoryBase*)
{
    return nullptr;
}

// The first ID names the component itself, the second the factory whose channels it serves.
QVExtendaColorCorrectionController_UIComponent::QVExtendaColorCorrectionController_UIComponent()
    : QVChannelParameterComponent(QVChannelColorCorrection::kUIComponentID, QVChannelColorCorrection::kFactoryID)
{
}

std::unique_ptr<QVUIObject> QVExtendaColorCorrectionController_UIComponent::create(QVChannelBase* channel,
                                                                                  YNBuildContext* context)
{
    return std::make_unique<QVExtendaColorCorrectionController>(channel, context);
}
