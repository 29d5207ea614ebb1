#pragma once

#include <boost/numeric/interval.hpp>

/// An interval of doubles with rounded arithmetic and strict checking (an
/// empty interval or a NaN bound throws), as the outline edges use for the
/// ranges of their parameters and coordinates.
using VxEdgeInterval = boost::numeric::interval<
    double, boost::numeric::interval_lib::policies<
                boost::numeric::interval_lib::save_state<boost::numeric::interval_lib::rounded_arith_std<double>>,
                boost::numeric::interval_lib::checking_strict<double>>>;

/// A 2-D interval: one interval per coordinate.
struct VxEdgeInterval2 {
    VxEdgeInterval x;
    VxEdgeInterval y;
};
