#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXScrollBehavior.h>

/// Scrolls a text layer up: Y Offset plus the distance travelled.
class TX_EXPORT TXScrollUpBehavior : public TXScrollBehavior {
public:
    static const KWUUID kFactoryID;

    TXScrollUpBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXScrollUpBehavior(const TXScrollUpBehavior& source, std::uint32_t copyFlags);
    ~TXScrollUpBehavior() override;
    /// The base's assignment (either direction is accepted).
    TXScrollUpBehavior& operator=(const QVBehavior& other) override;

    /// Y Offset at `time` plus the distance travelled.
    double getYOffset(const CMTime& time) override;
};
