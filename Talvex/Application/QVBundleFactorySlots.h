#pragma once

#include <Talvex/TalvexExport.h>

class QVBehaviorFactory;

/// The class-wide singleton slots of two factory classes of the behaviours
/// bundle whose behaviour classes belong to the framework: the align
/// simulation behaviour's (QVAlignSimBehavior_Factory) and the align-to
/// behaviour's (QVAlignToBehavior_Factory). Empty at start; the bundle
/// fills them when it registers those factories, and never empties them.
struct QV_EXPORT QVBundleFactorySlots {
    static QVBehaviorFactory* alignSimBehaviorFactory;
    static QVBehaviorFactory* alignToBehaviorFactory;
};
