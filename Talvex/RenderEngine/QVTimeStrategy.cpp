/*
 * Both strategies rebuild the time through CMTimeMake, so 5/24 in epoch 3 yields 5/24 in epoch 0.
 */
#include <Talvex/RenderEngine/QVTimeStrategy.h>

QVTimeStrategy::~QVTimeStrategy() = default;

CMTime QVIdentityTimeStrategy::operator()(const CMTime& time) const { return CMTimeMake(time.value, time.timescale); }

CMTime QVRemapTimeStrategy::operator()(const CMTime& time) const { return CMTimeMake(time.value, time.timescale); }
