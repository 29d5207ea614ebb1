#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannel.h>

#include <cstdint>

class QVChannelAffectedNodesImpl;
class QVChannelAffectedNodesInfo;

/// The list of the objects that a transitive simulation behaviour acts on.
///
/// Records: every channel of the class shares one display record and one
/// implementation record, made by the first channel built (by either
/// constructor) and kept until the process ends. A record given to a
/// constructor becomes the channel's current and default record instead; the
/// shared ones are made all the same. Not synchronised: channels of the class
/// are built on one thread at a time.
class QV_EXPORT QVChannelAffectedNodes : public QVChannel {
public:
    /// No parent folder, flags 0.
    QVChannelAffectedNodes(QVFactory* factory, const KWString& name, std::uint32_t id,
                           const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// With the class's factory (getQVChannelAffectedNodes_FactoryBase), appended
    /// to `parent` unless it is null.
    QVChannelAffectedNodes(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                           const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// A copy of `other` (records, value and animation), appended to `parent`
    /// unless it is null.
    QVChannelAffectedNodes(const QVChannelAffectedNodes& other, QVChannelFolder* parent);
    ~QVChannelAffectedNodes() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// The shared records; null until the first channel of the class is built.
    static const QVChannelAffectedNodesInfo* sharedInfo() { return _sharedInfo; }
    static const QVChannelAffectedNodesImpl* sharedImpl() { return _sharedImpl; }

private:
    void setUpSharedRecords();

    static QVChannelAffectedNodesInfo* _sharedInfo;
    static QVChannelAffectedNodesImpl* _sharedImpl;
};
