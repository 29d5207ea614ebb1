#pragma once

#include <Talvex/Document/QVXMLHelpers.h>
#include <Talvex/TalvexExport.h>

#include <memory>

class QVScene;

/// Instantiates the top-level objects of a file (a library item). The first
/// object made is the result; the probe owns it until the caller takes it.
/// With a scene, scene nodes are added to it as root nodes (and owned by it).
class QV_EXPORT XMLtoFactoryBase : public QVXMLHelpers::ReadOnlySerializer {
public:
    explicit XMLtoFactoryBase(QVScene* scene = nullptr);
    ~XMLtoFactoryBase() override;

    QVFactoryBase* getResult() const { return _result; }
    /// The result, now the caller's.
    QVFactoryBase* takeResult();

    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    QVScene* _scene;
    QVFactoryBase* _result = nullptr;
    bool _resultOwned = false;
    // Objects made but neither the result nor given to the scene.
    std::vector<std::unique_ptr<QVFactoryBase>> _others;
};
