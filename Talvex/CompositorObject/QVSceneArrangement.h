#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <vector>

class QVElement;
class QVScene;
class QVSceneNode;

/// Lines the selected elements of a scene up on one edge or centre, or
/// spreads them evenly, along the document's X (0), Y (1) or Z (2) axis.
///
/// It works on each element's corners in document space and moves the
/// element in its parent's space by offsetting its position on every
/// keyframe, so that elements inside rotated, scaled or nested 3D groups land
/// exactly on the target plane. Made for one command; main thread only.
class QV_EXPORT QVSceneArrangement {
public:
    /// One selected element and where it stands on the axis.
    struct Element {
        QVElement* element = nullptr;
        /// f × max + (1 − f) × min of its document-space corners on the axis.
        double coordinate = 0.0;
        /// Locked elements are never moved.
        bool locked = false;

        /// Smaller coordinate first. Coordinates that compare neither less
        /// nor greater (equal ones, or a NaN from a degenerate transform) go
        /// by the layer-list order: the earlier node is the smaller.
        bool operator<(const Element& other) const;
        /// The mirror of <: larger coordinate, or neither larger nor smaller
        /// and the later node in the layer list.
        bool operator>(const Element& other) const;
    };

    /// Collects and sorts the selected elements. An axis other than 0, 1 or
    /// 2 throws KWIllegalArgumentException ("axis out of range") once an
    /// element is met.
    QVSceneArrangement(QVScene* scene, int axis, double fraction);

    /// Moves every unlocked element onto the target: f × (largest) +
    /// (1 − f) × (smallest coordinate) of the locked elements, or of all
    /// when none is locked.
    void align();
    /// Spreads the elements between the first and the last (which stay) at
    /// equal steps; needs three elements. Locked ones keep their slot.
    void distribute();

    /// f × (largest coordinate) + (1 − f) × (smallest coordinate); 0 for none.
    double pickCoordinate(const std::vector<Element>& elements) const;
    /// The point of the box (in its own coordinates) between the corner
    /// where plane · (matrix · corner) is smallest and the one where it is
    /// largest, at fraction.
    static KWVector3<double> findExtremePoint(const KWBox<double>& box, const KWVector4<double>& plane,
                                              const KWMatrix44Tmpl<double>& matrix, double fraction);
    /// The position offset (parent space) that puts the element on the
    /// plane (document space); false when the plane has no direction in the
    /// parent's space.
    static bool computeElementToPlaneOffset(QVElement* element, const KWVector4<double>& plane, double fraction,
                                            const QVRenderState& state, KWVector3<double>& offset);
    /// Computes the offset with the arrangement's fraction and state and
    /// applies it on all keyframes; answers whether it moved.
    bool moveElementToPlane(QVElement* element, const KWVector4<double>& plane);

    const std::vector<Element>& getElements() const { return _elements; }
    const std::vector<Element>& getLockedElements() const { return _lockedElements; }
    const QVRenderState& getRenderState() const { return _state; }

private:
    KWVector4<double> planeAt(double coordinate) const;

    QVRenderState _state;
    std::vector<Element> _elements;
    std::vector<Element> _lockedElements;
    int _axis = 0;
    double _fraction = 0.0;
};

/// −1 when a comes before b in the layer lists (the children of their
/// nearest common ancestor, or the scene's root nodes), 1 when after, 0 when
/// neither is found.
QV_EXPORT int layerListCompare(QVSceneNode* a, QVSceneNode* b);
