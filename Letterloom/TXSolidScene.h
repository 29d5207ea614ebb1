#pragma once

#include <Letterloom/LetterloomExport.h>

struct CMTime;
class QV3DExtrusionProperties;
class TXSequenceChannels;

/// The bevel width and depth of one side (0 front, 1 back) of one glyph of
/// 3D text at a time: the style's edge size for that side, changed per
/// glyph by the layer's sequence channels (the front or back edge size of
/// the 3D folder, evaluated for the glyph identifier with the style's width
/// and depth as their own values). Both 0 when the side has no bevel: a
/// square front profile, or a square back profile (the back follows the
/// front when its profile is 0). Nothing is stored into any channel, so
/// render threads may call it for different frames at once.
TX_EXPORT void getBevelSize(double* width, double* depth, unsigned side, const QV3DExtrusionProperties& properties,
                            unsigned glyphID, TXSequenceChannels& channels, const CMTime& time);
