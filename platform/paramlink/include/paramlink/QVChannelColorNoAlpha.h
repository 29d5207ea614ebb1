#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCompoundChannel.h>

#include <cstdint>

class KWColor;
class KWColorSpaceHandle;
class KWUUID;
class QVChannelFactory;

/// An opaque colour: the compound of four value channels and one
/// enumeration, in this order, each carrying flag 0x10000:
///
/// | sub-channel | class | ID | meaning |
/// |---|---|---|---|
/// | red | QVChannelDouble | 1 | red component, in the channel's colour space |
/// | green | QVChannelDouble | 2 | green component |
/// | blue | QVChannelDouble | 3 | blue component |
/// | intensity | QVChannelDouble, hidden (flag 2) | 4 | factor applied to the three components (1 by default) |
/// | colour space | QVChannelEnum, hidden (flag 2) | 5 | the colour space of the components: a KWColorSpaceCache
/// identifier (0 to 10), 3 (sRGB) by default |
///
/// The colour at a time is (red, green, blue) × intensity in the colour
/// space, alpha 1. Components are not clamped: colours brighter than white
/// or outside the space's gamut are kept. The colour space is read at time
/// zero (it is not animated).
///
/// Records of the components: curve QVCurveDouble (default 0),
/// implementation values 0, 1, true; slider 0 to 1, steps 0.01 and 0.001,
/// display scale 1, no unit. Intensity: default 1, slider 0 to 4. Records
/// given to a constructor (either may be null) replace those of red, green
/// and blue.
///
/// Constructors take the number of sub-channels the callers pass (5); the
/// class always holds its five.
class PL_EXPORT QVChannelColorNoAlpha : public QVCompoundChannel {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;
    static constexpr std::uint32_t kRedID = 1;
    static constexpr std::uint32_t kGreenID = 2;
    static constexpr std::uint32_t kBlueID = 3;
    static constexpr std::uint32_t kIntensityID = 4;
    static constexpr std::uint32_t kColorSpaceID = 5;

    QVChannelColorNoAlpha(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                          std::uint32_t components = 5, const QVChannelImpl* impl = nullptr,
                          const QVChannelInfo* info = nullptr);
    QVChannelColorNoAlpha(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                          std::uint64_t flags, std::uint32_t components = 5, const QVChannelImpl* impl = nullptr,
                          const QVChannelInfo* info = nullptr);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChannelColorNoAlpha(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelColorNoAlpha(const QVChannelColorNoAlpha& other, QVChannelFolder* parent);
    ~QVChannelColorNoAlpha() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;

    QVChannelDouble& getRed() { return _red; }
    const QVChannelDouble& getRed() const { return _red; }
    QVChannelDouble& getGreen() { return _green; }
    const QVChannelDouble& getGreen() const { return _green; }
    QVChannelDouble& getBlue() { return _blue; }
    const QVChannelDouble& getBlue() const { return _blue; }
    QVChannelDouble& getIntensity() { return _intensity; }
    const QVChannelDouble& getIntensity() const { return _intensity; }
    QVChannelEnum& getColorSpaceChannel() { return _colorSpace; }
    const QVChannelEnum& getColorSpaceChannel() const { return _colorSpace; }

    /// The identifier of a colour in no colour space (an unmanaged colour).
    static constexpr int kNoColorSpaceID = -1;

    /// The colour-space identifier of the components (KWColorSpaceCache);
    /// a stored value outside 1 to 10 counts as sRGB (3). An unmanaged colour
    /// answers kNoColorSpaceID.
    int getColorSpaceID() const;
    /// Relabels the components as being in another space (they are not
    /// converted); an unmanaged colour becomes managed again. Identifiers
    /// outside 0 to 10 are ignored.
    void setColorSpaceID(int colorSpaceID, bool userEdit = false);
    /// Sets the identifier without touching the components. kNoColorSpaceID
    /// makes the colour unmanaged: its components belong to no colour space
    /// and are read and set exactly as they are, whatever space a reader asks
    /// for or a colour set carries. The state is the declaring owner's (it is
    /// copied with the channel but not saved with its values); the stored
    /// colour-space value stays as it was. Other identifiers act as
    /// setColorSpaceID.
    void setColorSpaceIDNoConversion(int colorSpaceID);
    /// Whether the components are in a colour space (a managed colour).
    bool isColor() const { return !_unmanaged; }
    /// The space of the components; null for an unmanaged colour.
    KWColorSpaceHandle getColorSpace() const;

    /// The colour at local time t in the channel's colour space (evaluation:
    /// any thread).
    KWColor getColor(const CMTime& t, double evalArg = 0) const;
    void getColor(const CMTime& t, KWColor& color, double evalArg = 0) const;
    /// The colour at t converted into `space` (an unmanaged colour's
    /// components unchanged, labelled with `space`).
    /// @throws KWNullPointerException when space is null.
    /// @throws KWUnsupportedOperationException when space is neither RGB nor grey.
    KWColor getColorInColorSpace(const CMTime& t, const KWColorSpaceHandle& space, double evalArg = 0) const;
    /// Sets the colour at t: converted into the channel's colour space (a
    /// colour without a colour space is taken as given in it), divided by
    /// the intensity at t (reset to 1 when it is 0 or not finite). Alpha is
    /// used only by colour channels with alpha.
    /// @throws KWUnsupportedOperationException when the colour's space is neither RGB nor grey.
    void setColor(const CMTime& t, const KWColor& color, bool userEdit = false);
    /// The default colour, as setColor converts it; the current value stays.
    void setDefaultColor(const KWColor& color);

    /// The shared component records.
    static const QVChannelImpl* getSharedComponentImpl();
    static const QVChannelInfo* getSharedComponentInfo();
    /// Records of components that default to 1 (intensity, alpha).
    static const QVChannelImpl* getSharedUnitImpl();
    static const QVChannelInfo* getSharedIntensityInfo();
    /// The colour-space enumeration's items, indexed by identifier.
    static const char* const kColorSpaceItems;

protected:
    /// The alpha of the colour at t; 1 here.
    virtual double getAlphaValue(const CMTime& t, double evalArg) const;
    /// Sets the alpha at t / the default alpha; nothing here.
    virtual void setAlphaValue(const CMTime& t, double alpha, bool userEdit);
    virtual void setDefaultAlpha(double alpha);

private:
    void componentsFrom(const KWColor& color, float& red, float& green, float& blue, float& alpha) const;

    QVChannelDouble _red;
    QVChannelDouble _green;
    QVChannelDouble _blue;
    QVChannelDouble _intensity;
    QVChannelEnum _colorSpace;
    bool _unmanaged = false;
};

/// The factory of QVChannelColorNoAlpha (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelColorNoAlpha_FactoryBase();
