/*
 * Declares a single-channel behaviour without channels or state of its own: the result depends on
 * the incoming value and on whether the behaviour is active at that time.
 */
#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

/// Inside the extent its parameter changes sign (0 becomes −0).
class BH_EXPORT QVNegateBehavior : public QVSingleChannelBehavior {
public:
    QVNegateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVNegateBehavior(const QVNegateBehavior& source, std::uint32_t copyFlags);
    ~QVNegateBehavior() override;

    QVNegateBehavior& operator=(const QVBehavior& other) override;
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
};
