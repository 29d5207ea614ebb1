#pragma once

#include <Talvex/TalvexExport.h>

#include <atomic>
#include <cstdint>
#include <map>

struct CMTime;
class QVChannel;
class QVChannelBase;
class QVChannelFolder;
class QVExtendaSharedBase;

/// Builds and finds the channels of one plug-in filter or generator: the
/// plug-in's own parameters go into the current folder, and the host adds
/// its own channels (mix, flip, input points, absolute points), which it
/// finds again through the map of host channels.
class QV_EXPORT QVExtendaParameterHandler {
public:
    /// Host channel IDs.
    static constexpr std::uint32_t kMixID = 10001;
    static constexpr std::uint32_t kFlipID = 10002;
    static constexpr std::uint32_t kInputPointsID = 10003;
    static constexpr std::uint32_t kAbsolutePointsID = 10004;

    explicit QVExtendaParameterHandler(QVChannelFolder* folder);

    QVChannelFolder* currentFolder() const { return _folder; }
    void setCurrentFolder(QVChannelFolder* folder) { _folder = folder; }

    /// The host's mix slider (100 %), flip checkbox (off) and input-points
    /// checkbox (off), each in the current folder under its host ID.
    void addMixSlider();
    void addFlipCheckbox();
    void addInputPointsCheckbox();
    /// The absolute-points checkbox (on), named "Channel::Absolute Points",
    /// made with flags 0, then 0x410020 set, 0x10 cleared and 0x100000000
    /// set; recorded under kAbsolutePointsID whatever `channelID` is.
    void addAbsolutePointCheckbox(std::uint32_t channelID);

    /// The host channel recorded under `id`, or null.
    QVChannelBase* hostChannel(std::uint32_t id) const;
    QVChannel* absolutePointsChannel() const;
    /// Whether the absolute-points channel exists and is exactly 1 at time
    /// zero (animating it changes nothing).
    bool useAbsolutePoints() const;
    /// Whether the flip checkbox exists and is exactly 1 at time zero
    /// (animating it changes nothing).
    bool shouldFlipPoints() const;
    /// A stored point as the plug-in receives it: y becomes 1 − y when points
    /// are flipped; with absolute points, each component is divided by the
    /// bounds' width or height and moved by 0.5. `t` is not used.
    void pointForPlugIn(double& x, double& y, const CMTime& t, double boundsWidth, double boundsHeight) const;

    // --- Parameter values as the plug-in reads them ------------------------------------------

    /// The plug-in instance whose bounds the absolute points are relative to
    /// (set by the instance itself).
    void setSharedBase(QVExtendaSharedBase* base) { _base = base; }
    /// The channel of plug-in parameter `id`: a host channel, else the
    /// parameter folder's descendant with that ID; null when there is none.
    QVChannelBase* parameterChannel(std::uint32_t id) const;
    /// The parameter's value at `t`; false (value untouched) when there is no
    /// such parameter.
    bool getFloatValue(double* value, std::uint32_t id, const CMTime& t) const;
    /// A point parameter at `t` as the plug-in receives it (see
    /// pointForPlugIn; the bounds are the instance's for default render
    /// parameters). An unknown parameter, or one that is not a point, gives
    /// (0, 0) and false.
    bool getXValue(double* x, double* y, std::uint32_t id, const CMTime& t) const;

    /// Set while the plug-in renders (it may ask for images then).
    void setIsRendering(bool on) { _rendering.store(on, std::memory_order_relaxed); }
    bool isRendering() const { return _rendering.load(std::memory_order_relaxed); }

    /// After the folder was copied: records the host channels found by ID
    /// in `folder` (children of it) and makes it the current folder.
    void rebind(QVChannelFolder* folder);

private:
    void record(std::uint32_t id, QVChannelBase* channel) { _hostChannels[id] = channel; }

    QVChannelFolder* _folder;
    std::map<std::uint32_t, QVChannelBase*> _hostChannels;
    QVExtendaSharedBase* _base = nullptr;
    std::atomic<bool> _rendering{false};
};
