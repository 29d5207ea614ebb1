#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColorGamut.h>

#include <nimbrel/core/NBRef.h>

class KWColorSpaceHandle;
class NBNode;

/// The viewer's view modes, as the viewer state stores them.
enum QVViewMode : int {
    kQVViewModeNormal = 0,
    kQVViewModeChecker = 1,
    kQVViewModeOverlay = 2,
    kQVViewModeStraight = 3,
    kQVViewModeRed = 4,
    kQVViewModeGreen = 5,
    kQVViewModeBlue = 6,
    kQVViewModeAlpha = 7,
    kQVViewModeAlphaInverted = 8,
    kQVViewModeOverexposure = 9,
    kQVViewModeOutOfGamut = 10,
};

/// The displayed image of `input` (rendered in `workingColorSpace`) in view
/// mode `viewMode`: unpremultiplied (3), one channel as grey with the
/// pixel's alpha kept (4 red, 5 green, 6 blue: a half-transparent pure red
/// shows white at half alpha; a fully transparent pixel stays transparent),
/// alpha as opaque grey
/// over the whole plane (7, inverted 8), overexposed pixels striped red (9),
/// pixels outside the view gamut `viewGamut` striped blue over the
/// unconformed picture (10). Modes 0 to 2, and any other value, return
/// `input` itself.
QV_EXPORT NBRef<NBNode> addNimbrelViewMode(const NBRef<NBNode>& input, int viewMode, KWColorGamutValue viewGamut,
                                           const KWColorSpaceHandle& workingColorSpace);
