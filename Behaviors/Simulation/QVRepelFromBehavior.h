#pragma once

#include "QVAttractedToBehavior.h"

/// Pushes its object away from the target: the strength is stored negated (−300, shown as 30) and the cutoff defaults to 100.
class BH_EXPORT QVRepelFromBehavior : public QVAttractedToBehavior {
public:
    QVRepelFromBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRepelFromBehavior(QVRepelFromBehavior& source, std::uint32_t copyFlags);
    ~QVRepelFromBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
};
