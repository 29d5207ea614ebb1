/*
 * Wraps negative balances round a full circle and unwraps them again, so -45 becomes 315 and 315
 * reads back as -45.
 */
#include <Talvex/UI/QVAudioBalanceTransformer.h>

double QVAudioBalanceTransformer::transformedValue(std::optional<double> balance)
{
    if (!balance)
        return 0;
    const double v = *balance;
    return v < 0 ? 360 + v : v;
}

double QVAudioBalanceTransformer::reverseTransformedValue(std::optional<double> angle)
{
    if (!angle)
        return 0;
    const double v = *angle;
    return v > 180 ? v - 360 : v;
}
