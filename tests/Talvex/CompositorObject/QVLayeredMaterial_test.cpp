// The layered material as styles keep it: its channels, its stack of
// layers, its sequence folder, and layers read from a file kept as read.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qvlayeredmaterial_test {

const KWScope kTableScope[] = {
    {"factory", QVFactories::kFactoryElement, 0},
    {"id", QVFactories::kFactoryElement, QVFactories::kFactoryNumberAttribute},
    {"uuid", QVFactories::kFactoryElement, QVFactories::kFactoryUUIDAttribute},
    {nullptr, 0, 0},
};

class QVLayeredMaterialTest : public doctest::ProjectFileFixture {
protected:
    QVLayeredMaterialTest() : ProjectFileFixture("qvlayered") {}

    static std::unique_ptr<QVLayeredMaterial> make(const char* name = "m")
    {
        return std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString(name), 0)));
    }
    /// A substance layer (its kind's own channels come with the material
    /// model; the stack only moves layers).
    static QVChannelFolder* layer(const char* name, std::uint32_t id)
    {
        return new QVMaterialSubstanceLayer(QVMaterialSubstanceLayer_Factory::getInstance(), KWString(name), id);
    }
    static std::string names(const QVLayeredMaterial& m)
    {
        std::string out;
        for (std::size_t i = 0; i < m.getNumberOfLayers(); ++i)
            out += m.getLayer(i)->getName().toUTF8();
        return out;
    }
    static std::string write(QVLayeredMaterial& m)
    {
        std::ostringstream out;
        KWXMLWriteStream stream(out, 5, 10);
        QVFactories& factories = QVFactories::getInstance();
        factories.clearNeedsSaving();
        m.markFactoriesForSerialization(stream, false);
        stream.pushScope(kTableScope);
        factories.saveFactories(stream);
        stream.popScope();
        m.writeHeader(stream, false);
        m.writeBody(stream, false, true, true);
        stream.endElement();
        stream.close();
        return out.str();
    }

    class Reader : public KWSerializer {
    public:
        explicit Reader(QVLayeredMaterial& target) : _target(target) {}
        ~Reader() override { QVFactories::getInstance().clearFactoryLoadIDs(); }
        void writeHeader(KWSerializerWriteStream&, bool) override {}
        void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
        void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
        bool parseBegin(KWSerializerReadStream& stream) override
        {
            stream.pushScope(kTableScope);
            stream.pushScope(QVMaterialBaseScope);
            return true;
        }
        bool parseEnd(KWSerializerReadStream&) override { return true; }
        bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
        {
            if (element.getScopeTable() == kTableScope) {
                std::uint32_t number = 0;
                std::unique_ptr<KWUUID> uuid = stream.getAttributeAsUUID(element, QVFactories::kFactoryUUIDAttribute);
                if (uuid && stream.getAttributeAsUInt32(element, QVFactories::kFactoryNumberAttribute, number))
                    QVFactories::getInstance().setFactoryLoadID(number, QVFactories::getInstance().findFactory(*uuid));
            } else if (element.getScopeTable() == QVMaterialBaseScope) {
                stream.pushHandler(_target.getSerializer());
            }
            return true;
        }

    private:
        QVLayeredMaterial& _target;
    };
};

TEST_F(QVLayeredMaterialTest, ANewMaterialHasItsChannels)
{
    auto m = make();
    QVChannelFolder& root = *m->getRootChannel();
    for (std::uint32_t id : {3u, 1u, 2u, 4u, 5u, 100u, 107u, 108u})
        EXPECT_TRUE(root.getChildWithID(id)) << id;
    EXPECT_EQ(m->getNumberOfLayers(), 0u);
    EXPECT_EQ(m->facetAssignmentChannel().getValueAsInt(kCMTimeZero), 31);
    EXPECT_EQ(m->sequenceIDChannel().getValueAsInt(kCMTimeZero), 0);
    auto& randomize = dynamic_cast<QVChannel&>(*root.getDescendant(QVLayeredMaterial::kRandomizeSelectionID));
    EXPECT_EQ(randomize.getValueAsInt(kCMTimeZero), 1);
    std::unique_ptr<QVMaterialBase> copy(QVLayeredMaterial_Factory::getInstance()->createMaterialCopy(m.get(), 0));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isSimilarToMaterial(*m));
}

TEST_F(QVLayeredMaterialTest, TheStackTakesAndMovesLayers)
{
    auto m = make();
    m->appendLayer(layer("b", 11));
    m->pushLayer(layer("a", 10));
    m->appendLayer(layer("c", 12));
    EXPECT_EQ(names(*m), "abc");
    m->insertLayer(layer("x", 13), 1);
    EXPECT_EQ(names(*m), "axbc");
    m->insertLayer(layer("y", 14), 9);
    EXPECT_EQ(names(*m), "yaxbc") << "past the end: the top";

    struct Move {
        std::uint32_t from, to, placement;
        const char* after;
    };
    const Move moves[] = {
        {0, 4, 3, "axbcy"},  // after the last
        {4, 0, 2, "yaxbc"},  // before the first
        {1, 3, 1, "yaxbc"},  // any other placement changes nothing
        {1, 3, 0, "yaxbc"},
        {2, 2, 2, "yaxbc"},
    };
    for (const Move& move : moves) {
        m->moveMaterialLayer(move.from, move.to, move.placement);
        EXPECT_EQ(names(*m), move.after) << move.from << "->" << move.to << " " << move.placement;
    }
    EXPECT_EQ(m->getNumberOfLayers(), 5u) << "no layer lost";
    EXPECT_THROW(m->moveMaterialLayer(5, 0, 2), std::out_of_range);
    EXPECT_THROW(m->deleteLayer(5), std::out_of_range);
    m->deleteLayer(0);
    EXPECT_EQ(names(*m), "axbc");
    EXPECT_EQ(m->indexOfLayer(m->getLayer(2)), 2u);
    EXPECT_EQ(m->indexOfLayer(nullptr), 0xFFFFFFFFu);
}

TEST_F(QVLayeredMaterialTest, TheSequenceFolderHasOneFolderPerLayer)
{
    auto m = make("chrome");
    m->appendLayer(layer("a", 10));
    m->appendLayer(layer("b", 11));
    std::unique_ptr<QVLayeredMaterialSequenceFolder> folder(m->makeSequenceChannelFolder(nullptr, 2000));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getID(), 2000u);
    EXPECT_EQ(folder->getName(), KWString("chrome"));
    ASSERT_EQ(folder->getNumberOfChildren(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        QVChannelBase* child = folder->getChild(i);
        EXPECT_EQ(child->getID(), m->getLayer(i)->getID());
        EXPECT_EQ(child->getName(), m->getLayer(i)->getName());
        EXPECT_EQ(child->getFlags() & QVLayeredMaterial::kLayerSequenceFolderFlags,
                  QVLayeredMaterial::kLayerSequenceFolderFlags);
    }
}

TEST_F(QVLayeredMaterialTest, LayersReadFromAFileAreKeptAsRead)
{
    auto m = make("chrome");
    m->appendLayer(layer("paint", 10));
    m->appendLayer(layer("finish", 11));
    const std::string first = write(*m);

    auto read = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("chrome"), m->getInstanceID())));
    KWXMLReadStream stream(first.data(), first.size());
    Reader reader(*read);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse());
    EXPECT_EQ(names(*read), "paintfinish");
    ASSERT_TRUE(dynamic_cast<QVMaterialSubstanceLayer*>(read->getLayer(0))) << "made by the kind the file names";
    EXPECT_EQ(read->getLayer(1)->getID(), 11u);
    EXPECT_EQ(write(*read), first);
}

TEST_F(QVLayeredMaterialTest, AMaterialReadFromAFileIsSetUpTheSameWayAndKeepsItsName)
{
    auto m = make("chrome");
    m->setUserNamed(true);
    m->facetAssignmentChannel().resetFlag(kQVChannelFlagHidden);
    m->facetAssignmentChannel().setFlag(0x400000);
    m->getRootChannel()->setFlag(0x1);
    const std::string first = write(*m);
    EXPECT_NE(first.find("<isNamed>1</isNamed>"), std::string::npos);

    auto read = std::unique_ptr<QVLayeredMaterial>(dynamic_cast<QVLayeredMaterial*>(
        QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("chrome"), m->getInstanceID())));
    KWXMLReadStream stream(first.data(), first.size());
    Reader reader(*read);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse());
    EXPECT_TRUE(read->isUserNamed());
    EXPECT_FALSE(read->getRootChannel()->testFlag(0x1)) << "never selected";
    EXPECT_TRUE(read->facetAssignmentChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_FALSE(read->facetAssignmentChannel().testFlag(0x400000));
    EXPECT_EQ(read->presetChannel().getFlags() & ~kQVChannelFlagNotSaved, kQVChannelFlagHidden);
    EXPECT_TRUE(read->sequenceIDChannel().testFlag(kQVChannelFlagNotHashed));
    EXPECT_FALSE(read->isEdited()) << "reading marks nothing edited";
}

} // namespace qvlayeredmaterial_test
