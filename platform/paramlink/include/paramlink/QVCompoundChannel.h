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

    // Key operations over every value component (nested compounds
    // included), in declaration order.

    /// Some component has keys.
    bool hasKeypoints() const;
    /// Some component has a key exactly at local time t.
    bool hasKeypointAt(const CMTime& t) const;
    /// Every component gets a key at t holding its curve's value there.
    void addKeypointAt(const CMTime& t);
    /// Flattens every component's key at t (QVChannel::flattenAtTime); true
    /// when some component had one.
    bool flattenAtTime(const CMTime& t);
    /// Linear interpolation for every component's key at t; true when some
    /// component had one.
    bool setLinearAtTime(const CMTime& t);

private:
    template <class F>
    void forEachComponent(F&& f) const;
};
