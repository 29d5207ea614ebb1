#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBRef.h>

class NBNode;

/// One shadow map made into a shadow over a receiver: the map cropped to
/// its rectangle (grown for the blur), warped into the receiver's pixels and
/// compared against the receiver's depth; with contact-hardening softness
/// also the penumbra estimate.
///
/// a maps receiver pixels into the caster's space, b the caster's space into
/// the light's eye space, c receiver pixels onto the map's pixels.
class VX_EXPORT VxSoftShadow {
public:
    VxSoftShadow(const NBRef<NBNode>& map, bool uniformSoftness, double softness, bool directional,
                 const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b, const KWMatrix44Tmpl<double>& c,
                 const KWRect<double>& rect, bool filterFlag);
    ~VxSoftShadow();

    /// Softness as the shadow nodes use it: non-finite or negative counts as
    /// 0, more than 99,500 as 99,500.
    static double clampSoftness(double softness);
    /// How far past the map's rectangle the map is read (the crop grown for
    /// the blur and the penumbra), in map pixels.
    static int readMargin(bool uniformSoftness, double softness);

    /// The depth comparison; null when c cannot be inverted on the plane.
    NBRef<NBNode> shadow;
    /// The penumbra estimate, or null.
    NBRef<NBNode> pcss;
};
