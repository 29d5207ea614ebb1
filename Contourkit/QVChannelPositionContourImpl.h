#pragma once

#include <Contourkit/ContourkitExport.h>

#include <paramlink/QVChannelImpl.h>

/// The channel record shared by the position channels that re-parametrised
/// contours carry: a double curve with default 0, options 1. One instance
/// for the process (getInstance), made on first use and never freed.
class CK_EXPORT QVChannelPositionContourImpl : public QVChannelImpl {
public:
    QVChannelPositionContourImpl();
    ~QVChannelPositionContourImpl();

    static const QVChannelPositionContourImpl* getInstance();
};
