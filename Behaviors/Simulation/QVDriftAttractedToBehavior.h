#pragma once

#include "QVAttractedToBehavior.h"

/// A weak, damped pull towards the target: strength 30, drag 4.5.
class BH_EXPORT QVDriftAttractedToBehavior : public QVAttractedToBehavior {
public:
    QVDriftAttractedToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVDriftAttractedToBehavior(QVDriftAttractedToBehavior& source, std::uint32_t copyFlags);
    ~QVDriftAttractedToBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
};
