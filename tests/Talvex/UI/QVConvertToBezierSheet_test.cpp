// The convert-to-Bézier sheet in a project window: a rectangle or a circle
// first in the selection becomes a Bézier shape in one undo step (its
// outline and the canvas's tool and control class), with the edit tool and
// the control-point control current after it; other selections change
// nothing but still post 0x28.

#include "ProjectWindowFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/UI/QVConvertToBezierSheetController.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>
#include <Talvex/Viewer/Tools/QVShapeTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <Contourkit/QVShape.h>
#include <paramlink/QVChannelEnum.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class ConvertToBezierSheetTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    ConvertToBezierSheetTest()
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        // Undoing the control class looks for the current document's canvas.
        app.currentDocument = doc;
    }
    QVRotoshape* shape(const char* name, std::int32_t curve)
    {
        KWUUID classID;
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (std::string(row.factoryName) == "QVRotoshape_Factory")
                classID = row.classID;
        auto* s = dynamic_cast<QVRotoshape*>(app.createSceneNode(classID, KWString(name), 0));
        if (!s)
            return nullptr;
        scene->addRootNode(s);
        s->getShape().getInterpolationChannel()->setValue(kCMTimeZero, curve);
        s->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, 80, 40);
        return s;
    }
    static std::int32_t curve(QVRotoshape* s)
    {
        return s->getShape().getInterpolationChannel()->getValueAsInt(kCMTimeZero);
    }
    int convert()
    {
        recorder.words = 0;
        QVConvertToBezierSheetController sheet(canvas);
        sheet.setDocument(doc);
        sheet.okConvert();
        // The button's pass ends, closing the undo group of its event,
        // whether or not a render's answer is due meanwhile.
        loop.runOnePass();
        loop.runUntilIdle();
        return static_cast<int>(recorder.words);
    }
};

} // namespace

TEST_F(ConvertToBezierSheetTest, ARectangleOrCircleBecomesBezierInOneUndoStep)
{
    const KWUUID roto = QVOSCComponentClassID("QVRotoshapeOnscreenControl_UIComponent");
    ASSERT_FALSE(roto.isNull());
    rt::UndoManager* undo = document->undoManager();
    for (const std::int32_t geometric : {QVShape::kRectangle, QVShape::kEllipse}) {
        SCOPED_TRACE(geometric);
        QVRotoshape* s = shape("Box", geometric);
        ASSERT_NE(s, nullptr);
        scene->selectObject(s, false, false);
        const KWUUID oscBefore = canvas->getCurrentOSCClass();
        const std::size_t steps = undo->undoCount();
        const int words = convert();
        EXPECT_FALSE(s->getShape().isGeometricShape());
        EXPECT_NE(curve(s), geometric);
        EXPECT_EQ(words & 0x28, 0x28);
        ASSERT_NE(canvas->getCurrentTool(), nullptr);
        EXPECT_EQ(canvas->getCurrentTool()->getClassID(), QVShapeTool::kEditToolID);
        EXPECT_EQ(canvas->getCurrentOSCClass(), roto);
        EXPECT_EQ(undo->undoCount(), steps + 1);
        EXPECT_EQ(undo->undoActionName(), "Convert to Bézier");
        undo->undo();
        loop.runUntilIdle();
        EXPECT_EQ(curve(s), geometric);
        EXPECT_EQ(canvas->getCurrentOSCClass(), oscBefore);
        scene->clearSelection();
    }
}

TEST_F(ConvertToBezierSheetTest, OtherSelectionsConvertNothingButStillPost)
{
    QVRotoshape* box = shape("Box", QVShape::kRectangle);
    QVRotoshape* bezier = shape("Path", QVShape::kBezier);
    ASSERT_TRUE(bezier && box);
    rt::UndoManager* undo = document->undoManager();
    const std::size_t steps = undo->undoCount();
    struct Row {
        const char* what;
        std::vector<QVRotoshape*> selection;
    };
    const Row rows[] = {{"nothing selected", {}}, {"a Bézier shape", {bezier}}, {"only the first counts", {bezier, box}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        scene->clearSelection();
        for (QVRotoshape* s : row.selection)
            scene->selectObject(s, true, false);
        EXPECT_EQ(convert() & 0x28, 0x28);
        EXPECT_EQ(curve(box), QVShape::kRectangle);
        EXPECT_EQ(curve(bezier), QVShape::kBezier);
        EXPECT_EQ(undo->undoCount(), steps);
    }
    // Cancel posts nothing.
    recorder.words = 0;
    QVConvertToBezierSheetController sheet(canvas);
    sheet.setDocument(doc);
    sheet.cancelConvert();
    EXPECT_EQ(recorder.words, 0u);
}
