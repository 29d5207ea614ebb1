#pragma once

#include <Vantrix/ShadowMap.h>

#include <kernwell/KWShared.h>

#include <vector>

/// The shadow maps of one cube face, in the order they were added.
class VX_EXPORT ShadowMapsLazy : public std::vector<ShadowMap> {
public:
    ShadowMapsLazy() = default;
    ShadowMapsLazy(const ShadowMapsLazy&) = default;
    ShadowMapsLazy& operator=(const ShadowMapsLazy&) = default;
    virtual ~ShadowMapsLazy();

    /// Takes a copy of a map with a caster, a node and a rectangle of at
    /// least one pixel each way; a refused map loses its node (in the
    /// caller's record) and false comes back.
    bool add(ShadowMap& map);
    /// The first map of that caster, or null.
    const ShadowMap* getByID(const VxLightElementID& id) const;
    ShadowMapsLazy& operator*=(const KWMatrix44Tmpl<double>& m);
};

/// The shadow maps of one render, shared by the render and the light
/// filters it lights.
class VX_EXPORT ShadowMaps : public ShadowMapsLazy, public KWShared {
public:
    ShadowMaps() = default;
    ~ShadowMaps() override;
};

/// A light's shadow maps, one list per cube face.
class VX_EXPORT ShadowCubeMap : public std::vector<ShadowMapsLazy> {
public:
    /// One empty face.
    ShadowCubeMap();
    explicit ShadowCubeMap(int faces);

    /// `count` empty faces.
    void init(int count);
    /// Empties every face and removes them all.
    void clearAll();
    /// Empties every face and keeps them.
    void clearFaces();
    /// False for a face above 5 or beyond the faces held; else the face's add.
    bool add(ShadowMap& map);
    /// Every map of the list, in order.
    void add(const ShadowMapsLazy& maps);
    ShadowCubeMap& operator*=(const KWMatrix44Tmpl<double>& m);
};
