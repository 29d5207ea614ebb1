#pragma once

#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <kernwell/KWMatrix44Tmpl.h>

/// The Track Points transforms of one time: M0 shape → common ancestor and
/// M1 ancestor → source layer at R; M2 source layer → ancestor and M3
/// ancestor → shape at the entry's time; M4 and M5 as M2 and M3 at R.
class QVShapeTrackPointGlobalCacheEntry : public QVShapeBehaviorGlobalCacheEntry {
public:
    QVShapeTrackPointGlobalCacheEntry(const CMTime& t, const CMTime& r) : QVShapeBehaviorGlobalCacheEntry(t), offset(r)
    {
    }
    CMTime offset;
    KWMatrix44Tmpl<double> m[6];
};
