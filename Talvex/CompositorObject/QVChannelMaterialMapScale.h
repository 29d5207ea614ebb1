#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelScale.h>

#include <cstdint>

class QVChannelBool;
class QVChannelDouble;

/// The scale of a texture map: a two-component scale that can follow the
/// font size of a text object. Besides x and y it holds 10 scale with font
/// size (on), 11 the basis font size (72, hidden) and 12 the basis scale
/// ((1, 1), hidden).
class QV_EXPORT QVChannelMaterialMapScale : public QVChannelScale {
public:
    enum : std::uint32_t {
        kScaleWithFontSizeID = 10,
        kBasisFontSizeID = 11,
        kBasisScaleID = 12,
    };

    /// No parent folder, flags 0.
    QVChannelMaterialMapScale(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelMaterialMapScale(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    /// With the class's factory (made on first use); the second form with
    /// the default x and y.
    QVChannelMaterialMapScale(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChannelMaterialMapScale(double x, double y, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    /// A copy of `other` and of its three channels, appended to `parent` unless it is null.
    QVChannelMaterialMapScale(const QVChannelMaterialMapScale& other, QVChannelFolder* parent);
    ~QVChannelMaterialMapScale() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The scale's copy, then, from another map scale, its option, basis
    /// font size and basis scale.
    bool copy(const QVChannelBase* other, bool copyID) override;

    /// Resets the basis scale (keys go, its default returns) and sets it to
    /// (x, y) at time zero.
    void setBasisScale(double x, double y);

    QVChannelBool& getScaleWithFontSize() const { return *_scaleWithFontSize; }
    QVChannelDouble& getBasisFontSize() const { return *_basisFontSize; }
    QVChannelScale& getBasisScale() const { return *_basisScale; }

private:
    void bindChannels();

    QVChannelBool* _scaleWithFontSize = nullptr;
    QVChannelDouble* _basisFontSize = nullptr;
    QVChannelScale* _basisScale = nullptr;
};
