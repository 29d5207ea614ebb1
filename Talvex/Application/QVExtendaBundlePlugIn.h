#pragma once

#include <Talvex/Application/QVEffectPlugIn.h>

#include <extenda/ADNPlugIn.h>

#include <memory>

/// An effects plug-in of a bundle, as the plug-in manager serves it: the
/// record ADNAddonry read from the bundle's manifest. Its code is loaded by
/// the first instance made of it (QVExtendaSharedBase), never by the lookup.
class QV_EXPORT QVExtendaBundlePlugIn : public QVEffectPlugIn {
public:
    explicit QVExtendaBundlePlugIn(std::shared_ptr<const ADNPlugIn> record) : _record(std::move(record)) {}

    const ADNPlugIn& record() const { return *_record; }
    const std::shared_ptr<const ADNPlugIn>& sharedRecord() const { return _record; }

    std::string uuid() const override { return _record->uuid; }
    std::string className() const override { return _record->className; }
    std::string versionProperty() const override { return _record->version; }
    bool rendersThroughPlugInObject() const override { return true; }

private:
    std::shared_ptr<const ADNPlugIn> _record;
};
