#pragma once

// Helpers shared by the retiming utility's source files; not for callers
// outside Talvex/Retiming.

#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <cstdint>
#include <set>
#include <vector>

class QVChannel;
class QVScene;

namespace qvretiming {

/// A frame duration that frames can be counted in: numeric and positive.
bool usableFrame(CMTime frameDuration);
/// The smaller (larger) of two times; the first on a tie.
CMTime earlier(CMTime a, CMTime b);
CMTime later(CMTime a, CMTime b);
/// `t` held to [lo, hi]: below lo gives lo, above hi gives hi; where hi is
/// below lo, lo stands for both.
CMTime clampTime(CMTime t, CMTime lo, CMTime hi);
/// t rounded to the nearest frame of fd (halves up), floored to frames.
CMTime roundToFrames(CMTime t, CMTime fd);
/// start + duration.
CMTime extentEnd(const KWTimeRange& extent);
/// The scene of the root's object as a scene, or null.
QVScene* sceneOf(QVChannelObjectRoot* root);
/// Stops the renders of the root's scene (before its curves change).
void abortRendering(QVChannelObjectRoot* root);
/// Sets a single (not animated) value at time zero; nothing for null.
void setSetting(QVChannel* channel, double value);
/// Simple retiming with time remap off.
bool retimesBySpeed(QVChannelObjectRoot* root);
/// The root's extent: set (announced) and refitted by
/// recomputeTimeRangeFromChildren(down, up, move offset, fit, from starts).
void setExtentAndRecompute(QVChannelObjectRoot* root, const KWTimeRange& extent, bool down, bool up,
                           bool moveOffset, bool fit, bool fromStarts);

/// A dependent without retiming takes `extent`, and the object roots
/// above it (a layer's groups) refit to their children, as they do after a
/// dependent with retiming moves; an editable effect's or behaviour's keys
/// are scaled to the new length, about its old start (`scaleAboutOldStart`)
/// or onto the new one.
void setDependentExtent(QVChannelObjectRoot* dependent, const KWTimeRange& extent, bool scaleAboutOldStart);
/// The dependents already changed by the running operation: a dependent
/// that two linked roots share is changed once, by the first.
using ChangedRoots = std::set<QVChannelObjectRoot*>;
/// The dependents of an entry take the extent `e`: those with simple
/// retiming through SetTimeOffsetAndExtentInteractive at their own time
/// offset, the others by the simple path (keys scaled onto e's start).
void setDependentsExtents(const std::vector<QVChannelObjectRoot*>& dependents, const KWTimeRange& e, CMTime fd,
                          ChangedRoots& done);
/// The natural duration when it is usable: the object is in a scene, has
/// media (natural-duration flag 1) and the media last longer than one
/// frame; invalid otherwise. `flags` receives the natural-duration flags.
CMTime usableNaturalDuration(QVChannelObjectRoot* root, std::uint32_t* flags = nullptr);
/// The speed's inverse is a whole number (1, 0.5, 0.25 ...).
bool wholeInverse(double speed);

} // namespace qvretiming
