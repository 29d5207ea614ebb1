#pragma once

#include <Talvex/TalvexExport.h>

struct CMTime;
class KWHashWriteStream;
class RBSVContext;
class RBSourceVideo;

/// Adds the digest of a host clip's frame at a time to a render hash: four
/// unsigned 32-bit values, bits 0–31 first. Nothing when the time lies
/// outside the clip's range (start included, end excluded) and the range
/// has a duration (a zero-duration range takes every time), when the clip
/// has no digest at that time, or when the host combines none.
QV_EXPORT void QVRBAddMD5AtTimeToHash(RBSourceVideo* source, RBSVContext* context, const CMTime& time,
                                      KWHashWriteStream& hash);
