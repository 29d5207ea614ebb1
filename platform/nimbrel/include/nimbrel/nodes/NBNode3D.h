#pragma once

#include <nimbrel/core/NBNode.h>

/// Base of nodes that are the fragment stage of drawn geometry (edge and
/// lighting nodes of the 3D renderer): a plain node that the GL renderer
/// may run as a fragment program of a drawing node.
class NB_EXPORT NBNode3D : public NBNode {
public:
    NBNode3D(int numInputs, int numParameters) : NBNode(numInputs, numParameters) {}
    const char* GetClassName() const override { return "NBNode3D"; }
};

/// A node that also writes depth: property 1 answers 1, and its CPU tiles
/// may carry a depth output (`NBTile::depth`).
class NB_EXPORT NBNodeWithDepth : public NBNode {
public:
    NBNodeWithDepth(int numInputs, int numParameters) : NBNode(numInputs, numParameters) {}
    unsigned GetProperty(int property) override { return property == kNBNodePropertyWritesDepth ? 1u : 0u; }
    const char* GetClassName() const override { return "NBNodeWithDepth"; }
};
