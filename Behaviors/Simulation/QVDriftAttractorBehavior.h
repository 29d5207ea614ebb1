#pragma once

#include "QVAttractorBehavior.h"

/// A weak, damped pull of the objects in scope: strength 30, drag 4.5.
class BH_EXPORT QVDriftAttractorBehavior : public QVAttractorBehavior {
public:
    QVDriftAttractorBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVDriftAttractorBehavior(QVDriftAttractorBehavior& source, std::uint32_t copyFlags);
    ~QVDriftAttractorBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
};
