#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <span>

/// What a row's factory builds on: behaviours for a named node class
/// (QVBehaviorFactory), behaviours for any node (QVChannelBehaviorFactory),
/// or channels (QVChannelFactory).
enum class BHFactoryKind { namedNode, anyNode, channel };

/// One factory of the bundle: identifier and parent (both part of the
/// project file format), flag word (bit 0 keeps the type out of the
/// library), the node class its behaviours may be added to (nil: any), the
/// description key, the English category and whether it has icons.
struct BHFactoryRow {
    int row;
    const char* factoryName;
    KWUUID classID;
    KWUUID parentID;
    std::uint32_t flags;
    KWUUID appliesTo;
    const char* descriptionKey;
    const char* englishCategory;
    bool icons;
    BHFactoryKind kind;
};

/// Every factory of the bundle, in registration order (row 1 first).
BH_EXPORT std::span<const BHFactoryRow> BHFactoryRows();
/// The row numbered `row`; null when there is none.
BH_EXPORT const BHFactoryRow* BHFindFactoryRow(int row);
