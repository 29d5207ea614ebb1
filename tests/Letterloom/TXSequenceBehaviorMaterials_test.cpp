// Matching a sequence behaviour's material folders to a text layer's: exact
// matches by layer kinds, the best partial match, the identities taken
// over, layers dropped and copied in, unmatched folders deleted and added,
// and folders left with nothing visible hidden.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehaviorMaterials.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>

#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayerSequenceFolder_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterialSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialBumpMapLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialEmissiveLayerSequenceFolder.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayerSequenceFolder.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace txsequencebehaviormaterials_test {

using SB = TXSequenceBehavior;

// A layer kind by letter: Diffuse, Specular, Bump, Emissive.
QVChannelBase* layerOf(char kind, std::uint32_t id)
{
    const KWString name(std::string(1, kind).c_str());
    switch (kind) {
    case 'D': return QVMaterialDiffuseLayerSequenceFolder_Factory::getInstance()->createChannel(name, id);
    case 'S': return QVMaterialSpecularLayerSequenceFolder_Factory::getInstance()->createChannel(name, id);
    case 'B': return QVMaterialBumpMapLayerSequenceFolder_Factory::getInstance()->createChannel(name, id);
    default: return QVMaterialEmissiveLayerSequenceFolder_Factory::getInstance()->createChannel(name, id);
    }
}

class TXSequenceBehaviorMaterialsTest : public txtest::TextLayerFixture {
protected:
    TXSequenceBehaviorMaterialsTest()
    {
        layer.reset(TXTextLayout::create(KWString("Text"), 0));
        behavior.reset(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        b = dynamic_cast<SB*>(behavior.get());
        while (layer->getSequenceChannels().getNumberOfMaterialFolders())
            layer->getSequenceChannels().removeMaterialChannelsAtIndex(0);
    }

    /// A material folder of id with layers of the kinds (a lower-case
    /// letter: hidden), layer ids id + 1, id + 2, …, appended to the set.
    static QVChannelFolder* add(TXSequenceChannels& set, QVChannelFolder& parent, std::uint32_t id,
                                const std::string& kinds)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(
            QVLayeredMaterialSequenceFolder_Factory::getInstance()->createChannel(KWString("Material"), id));
        std::uint32_t next = id + 1;
        for (char k : kinds) {
            QVChannelBase* l = layerOf(static_cast<char>(std::toupper(k)), next++);
            if (std::islower(k))
                l->setFlag(0x2, true);
            folder->push_back(l);
        }
        parent.push_back(folder);
        set.pushChannelIntoChannelListAtPosition(folder, set.getChannels().size());
        return folder;
    }
    QVChannelFolder* addText(std::uint32_t id, const std::string& kinds)
    {
        return add(layer->getSequenceChannels(), layer->getObjectFolder(), id, kinds);
    }
    QVChannelFolder* addMine(std::uint32_t id, const std::string& kinds)
    {
        return add(b->getSequenceChannels(), *b->getRootChannel(), id, kinds);
    }

    /// Each material folder of the behaviour as "id:kinds(ids)".
    std::vector<std::string> mine() const
    {
        std::vector<std::string> out;
        const auto& list = b->getSequenceChannels().getChannels();
        for (std::size_t i = TXSequenceChannels::kFixedFolderCount; i < list.size(); ++i) {
            auto* f = dynamic_cast<QVChannelFolder*>(list[i]);
            std::string s = std::to_string(f->getID()) + (f->testFlag(0x2) ? "h" : "") + ":";
            for (QVChannelBase* l : f->getChildren())
                s += l->getName().toUTF8() + std::to_string(l->getID()) + (l->testFlag(0x2) ? "h" : "") + " ";
            out.push_back(s);
        }
        return out;
    }

    std::unique_ptr<TXTextLayout> layer;
    std::unique_ptr<QVBehavior> behavior;
    SB* b = nullptr;
};

TEST_F(TXSequenceBehaviorMaterialsTest, AnExactMatchTakesTheTextIdentities)
{
    addMine(2000, "DS");
    QVChannelFolder* text = addText(2400, "DS");
    text->setName(KWString("Gold"), false);
    RemapBehaviorChannelsToTextChannels(*b, *layer);
    EXPECT_EQ(mine(), (std::vector<std::string>{"2400:D2401 S2402 "}));
    EXPECT_EQ(b->getSequenceChannels().getFolder(6)->getName().toUTF8(), "Gold");
}

TEST_F(TXSequenceBehaviorMaterialsTest, ThePartialPassPicksTheBestAndCopiesTheRest)
{
    addMine(2000, "DB");
    addText(3000, "DS");   // one layer in common
    addText(4000, "DBE");  // two
    RemapBehaviorChannelsToTextChannels(*b, *layer);
    // The unmatched first text folder comes in at its own place, with the
    // always-saved flag; the matched one keeps Diffuse and Bump and gets a
    // copy of Emissive after Bump.
    EXPECT_EQ(mine(), (std::vector<std::string>{"3000:D3001 S3002 ", "4000:D4001 B4002 E4003 "}));
    EXPECT_TRUE(b->getSequenceChannels().getFolder(6)->testFlag(0x100000000ull));
    EXPECT_EQ(b->getSequenceChannels().getFolder(6)->getParent(), b->getRootChannel());
}

TEST_F(TXSequenceBehaviorMaterialsTest, HiddenLayersOfAPartialMatchDoNotSurvive)
{
    addMine(2000, "Db");
    addText(4000, "DBE");
    RemapBehaviorChannelsToTextChannels(*b, *layer);
    EXPECT_EQ(mine(), (std::vector<std::string>{"4000:D4001 B4002 E4003 "}));
}

TEST_F(TXSequenceBehaviorMaterialsTest, TheExactTestIgnoresHiddenFlags)
{
    addMine(2000, "Db");
    addText(4000, "DB");
    RemapBehaviorChannelsToTextChannels(*b, *layer);
    EXPECT_EQ(mine(), (std::vector<std::string>{"4000:D4001 B4002h "}));
}

TEST_F(TXSequenceBehaviorMaterialsTest, UnmatchedFoldersGoAndEmptyOnesHide)
{
    addMine(2000, "db");   // all hidden: no partial count
    addMine(2200, "");     // no layers
    addText(4000, "DS");
    addText(4200, "");
    RemapBehaviorChannelsToTextChannels(*b, *layer);
    // The empty folders match exactly (no layers each); the hidden one
    // matches nothing and goes; the text's DS folder comes in at its place.
    EXPECT_EQ(mine(), (std::vector<std::string>{"4000:D4001 S4002 ", "4200h:"}));
}

TEST_F(TXSequenceBehaviorMaterialsTest, CountsAndTiesAndTakenFolders)
{
    QVChannelFolder* a = addMine(2000, "DBs");
    QVChannelFolder* t1 = addText(3000, "DSB");
    QVChannelFolder* t2 = addText(3200, "BD");
    // Each of the text's layers counts once, hidden behaviour layers never.
    EXPECT_EQ(NumMaterialLayersMatching(a, t1), 2u);
    EXPECT_EQ(NumMaterialLayersMatching(a, t2), 2u);
    EXPECT_FALSE(DoMaterialsMatch(a, t2));
    EXPECT_FALSE(DoMaterialsMatch(nullptr, t2));
    // A tie goes to the earlier folder; a taken folder is skipped.
    TXMaterialFolderSet taken;
    EXPECT_EQ(FindBestMaterialMatch(a, layer->getSequenceChannels(), taken), t1);
    taken.insert(t1);
    EXPECT_EQ(FindBestMaterialMatch(a, layer->getSequenceChannels(), taken), t2);
    taken.insert(t2);
    EXPECT_EQ(FindBestMaterialMatch(a, layer->getSequenceChannels(), taken), nullptr);
    // The check raises on a text with fewer layers at a position.
    EXPECT_NO_THROW(AuditBehaviorMaterials(*b, *layer));
    addMine(2200, "DSBE");
    EXPECT_THROW(AuditBehaviorMaterials(*b, *layer), std::out_of_range);
}

TEST_F(TXSequenceBehaviorMaterialsTest, ATextFolderServesOneBehaviourFolder)
{
    addMine(2000, "D");
    addMine(2200, "D");
    addText(4000, "D");
    RemapBehaviorChannelsToTextChannels(*b, *layer);
    EXPECT_EQ(mine(), (std::vector<std::string>{"4000:D4001 "}));
}

} // namespace txsequencebehaviormaterials_test
