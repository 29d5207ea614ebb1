#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXScrollBehavior.h>

/// Scrolls a text layer down: Y Offset minus the distance travelled.
class TX_EXPORT TXScrollDownBehavior : public TXScrollBehavior {
public:
    static const KWUUID kFactoryID;

    TXScrollDownBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXScrollDownBehavior(const TXScrollDownBehavior& source, std::uint32_t copyFlags);
    ~TXScrollDownBehavior() override;
    /// The base's assignment (either direction is accepted).
    TXScrollDownBehavior& operator=(const QVBehavior& other) override;

    /// Y Offset at `time` minus the distance travelled.
    double getYOffset(const CMTime& time) override;
};
