#pragma once

#include <Contourkit/ContourkitExport.h>

#include <paramlink/QVChannelCurve.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

class QVShape;

/// The curve channel of a shape ("Shape Animation"): its control points and
/// their animation (QVChannelCurve), and the shape it belongs to (not owned;
/// none for a channel that stands alone).
///
/// Its factory is the core's (class 05A130FB-627E-11D8-AFFE-000A95A6EEFA,
/// parent the curve channel's 724E1DD9-DF92-476E-B39A-5BDAFAA94DA0), found
/// in the process's factory registry; before the core registers it the
/// channel uses the curve channel's factory.
class CK_EXPORT QVChannelShape : public QVChannelCurve {
public:
    static constexpr KWUUID kShapeFactoryID{0x05A130FBu, 0x627E11D8u, 0xAFFE000Au, 0x95A6EEFAu};

    /// Appended to `parent` unless it is null, belonging to `shape`.
    QVChannelShape(QVShape* shape, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                   std::uint64_t flags);
    QVChannelShape(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0, no shape (the factory's create operation).
    QVChannelShape(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null, belonging
    /// to `owner` (none when null).
    QVChannelShape(const QVChannelShape& other, QVChannelFolder* parent, QVShape* owner);
    ~QVChannelShape() override;

    /// A copy of the same class without parent folder and without shape.
    QVChannelBase* clone() const override;
    const char* getObjCWrapperName() const override;

    /// The curve's copy, assignment, reset and refresh; each then marks the
    /// owning shape's two parameter sets dirty (a free-standing channel
    /// touches no shape).
    bool copy(const QVChannelBase* other, bool copyID) override;
    bool assign(const QVChannelBase* other) override;
    void reset() override;
    void refreshAnimation() override;
    /// Baking leaves the points alone; didBake re-keys them instead.
    void bake(const KWTimeRange& range, const CMTime& frameDuration) override;
    /// Sets every point channel's value at each keyframe time of the points
    /// from the range's start up to (not including) its last frame, without
    /// the record option: what behaviours made of the points becomes keys.
    using QVChannelCurve::didBake;
    void didBake(const KWTimeRange& range, const CMTime& frameDuration);

    QVShape* getShape() const { return _shape; }
    void setShape(QVShape* shape) { _shape = shape; }

    /// The shape channels' factory: the one in the registry; before the
    /// registration, the one the factory maker makes (the core framework's
    /// shape-channel factory singleton, so that it is the same instance the
    /// registration adds later); the curve's only when neither is there.
    static QVFactory* getDefaultFactory();

    using FactoryMaker = QVFactory* (*)();
    /// Installed once by the library that defines the shape-channel factory class.
    static void setFactoryMaker(FactoryMaker maker);

private:
    void markShapeDirty();

    QVShape* _shape = nullptr;
};
