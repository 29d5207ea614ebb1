#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelFolder.h>

#include <cstdint>

/// A folder with a fixed set of sub-channels (the components of a point, a
/// colour, a crop...), made by its class's constructor. The sub-channels may
/// be members of the subclass or children made with the compound as parent;
/// either way the compound's children list holds them in declaration order.
class PL_EXPORT QVCompoundChannel : public QVChannelFolder {
public:
    QVCompoundChannel(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                      std::uint64_t flags);
    QVCompoundChannel(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Copies the folder's own state only: a compound's class makes its
    /// sub-channels itself (copying them from other's), so no child is
    /// cloned here.
    QVCompoundChannel(const QVCompoundChannel& other, QVChannelFolder* parent);
    ~QVCompoundChannel() override;

    /// Each compound class copies itself with its own sub-channels.
    QVChannelBase* clone() const override = 0;
    /// True.
    bool isCompoundChannel() const override;
    const char* getObjCWrapperName() const override;
    /// Does nothing; answers false.
    virtual bool setKeypointInterpolation(const CMTime& t, std::uint32_t code);
    /// Does nothing.
    virtual void setCurveInterpolation(std::uint32_t code);
};
