#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelInfo.h>

/// The display record shared by every reference channel: slider 0 to
/// 4294967295 (the whole object-ID range), steps 1 and 1, display scale 1, no
/// unit. Made once, by the first reference channel built, and never freed, so
/// that channels still alive while the process ends may use it.
class QV_EXPORT QVChanObjectManipRefInfo : public QVChannelInfo {
public:
    QVChanObjectManipRefInfo();
    ~QVChanObjectManipRefInfo();

    /// The shared record (made on the first call, from any thread).
    static const QVChanObjectManipRefInfo* getShared();
};
