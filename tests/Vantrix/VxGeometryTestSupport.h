/*
 * Gives the geometry tests a drawer that can be split without a scene behind it. makePolygon turns
 * a list of points into a polygon with its plane computed, and TestDrawer wraps such a polygon so
 * that the splitting code can ask for its bounds. When intersect is called, each shard of the
 * record becomes a child drawer that goes to the record's collector and is written back to the
 * shard.
 */
#pragma once

// Small planar drawers and polygon builders for the geometry tests.

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>

#include <kernwell/KWException.h>

#include <initializer_list>
#include <string>

namespace vxgeomtest {

inline VxImagePolygon makePolygon(std::initializer_list<KWVector3<double>> points, int kind = 0)
{
    VxImagePolygon p;
    for (const KWVector3<double>& v : points)
        p.append(v, kind);
    p.computePlane();
    return p;
}

/// A layer drawer: a planar polygon with a name. Splitting it makes two
/// drawers with the shards' outlines, given to the collector; holding it out
/// answers itself.
class TestDrawer : public VxDrawer {
public:
    TestDrawer(const VxImagePolygon& bounds, std::string name, int filter = 2)
        : _bounds(bounds), _name(std::move(name)), _filter(filter)
    {
        // The pieces made in intersect arrive without a computed plane, so the constructor
        // computes it for them too.
        _bounds.computePlane();
    }

    void draw(VxBlender&) override {}
    VxDrawer* holdOut(VxSeam*, VxDrawerCollector*) override
    {
        ++heldOut;
        return this;
    }
    VxPolygon* getBounds() override { return &_bounds; }
    bool isPlanar() override { return _bounds.size() >= 3; }
    void setPlane(const KWVector4<double>& plane) override
    {
        _bounds.projectToPlane(plane, KWVector3<double>(0, 0, 1));
    }
    VxSceneObject* getSceneObject() override { return nullptr; }
    void intersect(VxIntersection& record) override
    {
        int i = 0;
        for (VxShard* shard : record.shards) {
            VxImagePolygon piece;
            for (const KWVector3<double>& p : shard->points)
                piece.append(p);
            // The first shard gets a plus sign and later ones a minus: "a" yields "a+" and then
            // "a-". Splitting a piece again lengthens its name, as in "a-+".
            auto* d = new TestDrawer(piece, _name + (i == 0 ? "+" : "-"), _filter);
            d->setParent(this);
            record.collector->add(d);
            shard->result = d;
            ++i;
        }
    }
    VxString name() override { return VxString(_name); }
    int getFilterIntersections() override { return _filter; }
    KWBlendMode getBlendMode() override { return static_cast<KWBlendMode>(0); }
    bool defocus(KWMatrix44Tmpl<double>*, VxDofInfo*) override { return false; }

    int heldOut = 0;

private:
    VxImagePolygon _bounds;
    std::string _name;
    int _filter;
};

} // namespace vxgeomtest
