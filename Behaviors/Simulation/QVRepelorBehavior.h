#pragma once

#include "QVAttractorBehavior.h"

/// Pushes the objects in scope away: the strength is stored negated (−300, shown as 30) and the cutoff defaults to 100.
class BH_EXPORT QVRepelorBehavior : public QVAttractorBehavior {
public:
    QVRepelorBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRepelorBehavior(QVRepelorBehavior& source, std::uint32_t copyFlags);
    ~QVRepelorBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
};
