#pragma once

#include "QVWriggleBehavior.h"

/// Wriggle with other defaults: Offset 10, Frequency 10 (slider to 20) and
/// Phase hidden, so it jumps about faster and nearer to the parameter.
class BH_EXPORT QVRandomizeBehavior : public QVWriggleBehavior {
public:
    QVRandomizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRandomizeBehavior(const QVRandomizeBehavior& source, std::uint32_t copyFlags);
    ~QVRandomizeBehavior() override;
};
