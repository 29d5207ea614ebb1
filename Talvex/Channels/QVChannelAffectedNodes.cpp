#include <Talvex/Channels/QVChannelAffectedNodes.h>

#include <Talvex/Application/Factories/QVChannelAffectedNodes_Factory.h>
#include <Talvex/Channels/QVChannelAffectedNodesImpl.h>
#include <Talvex/Channels/QVChannelAffectedNodesInfo.h>

// Made once and never deleted by a channel (the singleton teardown frees them
// at exit).
QVChannelAffectedNodesInfo* QVChannelAffectedNodes::_sharedInfo = nullptr;
QVChannelAffectedNodesImpl* QVChannelAffectedNodes::_sharedImpl = nullptr;

QVChannelAffectedNodes::QVChannelAffectedNodes(QVFactory* factory, const KWString& name, std::uint32_t id,
                                               const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannel(factory, name, nullptr, id, 0, impl, info)
{
    setUpSharedRecords();
}

QVChannelAffectedNodes::QVChannelAffectedNodes(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                               std::uint64_t flags, const QVChannelImpl* impl,
                                               const QVChannelInfo* info)
    : QVChannel(getQVChannelAffectedNodes_FactoryBase(), name, parent, id, flags, impl, info)
{
    setUpSharedRecords();
}

QVChannelAffectedNodes::QVChannelAffectedNodes(const QVChannelAffectedNodes& other, QVChannelFolder* parent)
    : QVChannel(other, parent)
{
}

QVChannelAffectedNodes::~QVChannelAffectedNodes() = default;

QVChannelBase* QVChannelAffectedNodes::clone() const
{
    return new QVChannelAffectedNodes(*this, nullptr);
}

void QVChannelAffectedNodes::setUpSharedRecords()
{
    // A record that fails to build stays absent, so the next channel tries
    // again; the exception unwinds this channel.
    if (_sharedInfo == nullptr)
        _sharedInfo = new QVChannelAffectedNodesInfo();
    setupInfo(_sharedInfo);
    if (_sharedImpl == nullptr)
        _sharedImpl = new QVChannelAffectedNodesImpl();
    setupImpl(_sharedImpl);
}
