// Many-body state arrays: the element step, how elements own or refer to
// their bodies, the array's copies, steps and shared object, and the
// simulation behaviours' default array forms.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimStateElement.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace simstatearraytest {
namespace {

using namespace simtest;

// Counts living bodies through a pointer that clones share with their source, so the counter has
// to outlive them all.
class Body : public QVSimulatedObject {
public:
    explicit Body(std::uint32_t id, int* alive, bool clones = true) : _id(id), _alive(alive), _clones(clones)
    {
        ++*_alive;
    }
    ~Body() override { --*_alive; }
    // A clone's ID is 100 above its source's, which tells the two apart: body 2 gives 102. With
    // _clones false the answer is null, standing for a body that cannot be cloned.
    QVSimulatedObject* clone() const override { return _clones ? new Body(_id + 100, _alive, _clones) : nullptr; }
    bool simulationIsObjectAlive(const CMTime&) const override { return true; }
    std::uint32_t getID() const override { return _id; }

private:
    std::uint32_t _id;
    int* _alive;
    bool _clones;
};

// A shared object whose destructor lowers the count, showing when the last array holding it lets
// go.
class Attached : public KWShared {
public:
    explicit Attached(int* alive) : _alive(alive) { ++*_alive; }
    ~Attached() override { --*_alive; }

private:
    int* _alive;
};

// Compares bit patterns, not values, so an orientation that was normalised again and changed in
// its last digit counts as different, as does 0 against -0.
bool sameBits(const KWQuat<double>& a, const KWQuat<double>& b)
{
    return std::memcmp(&a.w, &b.w, sizeof(double)) == 0 && std::memcmp(&a.x, &b.x, sizeof(double)) == 0 &&
           std::memcmp(&a.y, &b.y, sizeof(double)) == 0 && std::memcmp(&a.z, &b.z, sizeof(double)) == 0;
}

// The source gives the starting values, the derivative gives the rates: its velocity moves the
// position, its force changes the velocity and its torque the angular velocity.
TEST(QVSimStateElement, StepMovesByTheDerivativesRatesAndKeepsItsAccumulators)
{
    QVSimStateElement from;
    from.position = {1, 2, 3};
    from.velocity = {10, 0, -2};
    from.angularVelocity = {0, 0, 1};
    from.orientation = KWQuat<double>(0.8, 0.6, 0, 0); // unit, not the identity
    from.force = {0, -30, 0};
    // Starts as a copy, so the derivative keeps the source's rotational velocity, which was never
    // set, and the orientation must not turn.
    QVSimStateElement d = from;
    d.velocity = {4, 5, 6};
    d.force = {1, 2, 3};
    d.torque = {0, 0, 2};

    QVSimStateElement e;
    // The values 7, 8 and 9 occur in neither input, so a step that copied or cleared these three
    // fields would show up below.
    e.force = {7, 7, 7};
    e.torque = {8, 8, 8};
    e.localPosition = {9, 9, 9};
    e.stepFrom(&from, &d, 0.5, 2.0);
    EXPECT_EQ(e.position.x, 1 + 4 * 0.5);
    EXPECT_EQ(e.position.z, 3 + 6 * 0.5);
    EXPECT_EQ(e.velocity.y, 0 + 2 * (2.0 * 0.5)) << "k scales the change of velocity";
    // k does not apply here: 1 + 2 * 0.5 is 2, whereas scaling by k = 2 would give 3.
    EXPECT_EQ(e.angularVelocity.z, 1 + 2 * 0.5);
    EXPECT_EQ(e.rotationalVelocity.z, e.angularVelocity.z);
    EXPECT_TRUE(sameBits(e.orientation, from.orientation)) << "no rotational velocity: copied, not normalised";
    EXPECT_EQ(e.force.x, 7);
    EXPECT_EQ(e.torque.z, 8);
    EXPECT_EQ(e.localPosition.y, 9);

    // A turning derivative turns it (and normalises); stepping in place
    // reads every input first.
    QVSimStateElement spin = from;
    // Turning follows rotationalVelocity, not angularVelocity: the step above had an angular
    // velocity of 1 about Z and left the orientation alone.
    spin.rotationalVelocity = {0, 0, 2};
    QVSimStateElement turned;
    turned.stepFrom(&from, &spin, 0.5, 1.0);
    EXPECT_FALSE(sameBits(turned.orientation, from.orientation));
    const KWQuat<double>& q = turned.orientation;
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0, 1e-12);
    QVSimStateElement inPlace = from;
    // Source and target are the same element here, and the source also supplies the rates. The
    // result must match a step into a separate element, with x at 1 + 10 * 0.25 = 3.5 in both.
    inPlace.stepFrom(&inPlace, 0.25, 1.0);
    QVSimStateElement apart;
    apart.stepFrom(&from, 0.25, 1.0);
    EXPECT_EQ(inPlace.position.x, apart.position.x);
    EXPECT_EQ(inPlace.velocity.y, apart.velocity.y);
}

// ownsUserObject decides what copying does: an owned body is cloned and the copy owns the clone,
// while a body merely referred to is shared by pointer.
TEST(QVSimStateElement, OwnedBodiesAreClonedOthersAreReferredTo)
{
    int alive = 0;
    {
        // Declared before the elements, so it is destroyed after them and their pointers stay
        // valid throughout.
        Body shared(1, &alive);
        QVSimStateElement referring;
        referring.userObject = &shared;
        QVSimStateElement copy(referring);
        QVSimStateElement assigned;
        assigned = referring;
        QVSimStateElement stepped;
        stepped.stepFrom(&referring, 1.0 / 30, 1.0);
        for (const QVSimStateElement* e : {&copy, &assigned, &stepped}) {
            EXPECT_EQ(e->userObject, &shared);
            EXPECT_FALSE(e->ownsUserObject);
        }
    }
    EXPECT_EQ(alive, 0) << "only the body itself was ever made, and it went with its scope";

    {
        QVSimStateElement owner;
        owner.userObject = new Body(2, &alive);
        owner.ownsUserObject = true;
        QVSimStateElement copy(owner);
        ASSERT_NE(copy.userObject, owner.userObject);
        EXPECT_TRUE(copy.ownsUserObject);
        EXPECT_EQ(copy.userObject->getID(), 102u);
        EXPECT_EQ(alive, 2);
        const QVSimStateElement& self = copy;
        // An assignment that released its own body before cloning the source's would lose the body
        // here, since both are the same element.
        copy = self;
        EXPECT_EQ(alive, 2) << "self-assignment does nothing";
        // A stepped element refers to the source's body, releasing its own.
        copy.stepFrom(&owner, 1.0 / 30, 1.0);
        EXPECT_EQ(copy.userObject, owner.userObject);
        EXPECT_FALSE(copy.ownsUserObject);
        // The clone was deleted when copy took over the pointer, which leaves the owner's body as
        // the one alive.
        EXPECT_EQ(alive, 1);
        // Stepped from itself, an owner keeps its body alive and owned.
        owner.stepFrom(&owner, 1.0 / 30, 1.0);
        EXPECT_TRUE(owner.ownsUserObject);
        EXPECT_EQ(owner.userObject->getID(), 2u);
        EXPECT_EQ(alive, 1);
        copy.userObject = nullptr;
    }
    EXPECT_EQ(alive, 0);

    QVSimStateElement owner;
    owner.userObject = new Body(3, &alive, false);
    owner.ownsUserObject = true;
    QVSimStateElement copy(owner);
    EXPECT_EQ(copy.userObject, nullptr) << "a body that cannot be cloned";
    // The flag follows the source although there is no body, so ownsUserObject alone does not tell
    // that userObject is set.
    EXPECT_TRUE(copy.ownsUserObject);
}

TEST(QVSimStateArray, CopiesAssignmentsStepsAndTheSharedObject)
{
    int attached = 0;
    QVSimStateArray a(3);
    EXPECT_EQ(a.time, kCMTimeZero);
    EXPECT_FALSE(a.localCoordsValid);
    a.time = frame(4);
    a.localCoordsValid = true;
    for (std::size_t i = 0; i < 3; ++i) {
        a.elements[i].velocity = {double(i), 0, 0};
        a.elements[i].force = {1, 1, 1};
        a.elements[i].torque = {2, 2, 2};
        a.elements[i].localPosition = {3, 3, 3};
    }
    // Arrays share this object instead of copying it, so the count stays at one however many
    // arrays hold it.
    a.setOwnedObject(new Attached(&attached));
    EXPECT_EQ(attached, 1);

    QVSimStateArray copy(a);
    EXPECT_TRUE(copy.localCoordsValid);
    // The copy constructor takes the time as well, unlike the assignment below.
    EXPECT_EQ(copy.time, a.time);
    EXPECT_EQ(copy.getOwnedObject(), a.getOwnedObject());

    // Assignment takes the count, the flag and the object, not the time.
    for (unsigned int n : {1u, 5u}) {
        SCOPED_TRACE(n);
        // One target is shorter and one longer than the source, so the assignment has to grow the
        // elements once and shrink them once.
        QVSimStateArray target(n);
        target.time = frame(9);
        target = a;
        EXPECT_EQ(target.elements.size(), 3u);
        EXPECT_EQ(target.elements[2].velocity.x, 2);
        EXPECT_EQ(target.time, frame(9));
        EXPECT_TRUE(target.localCoordsValid);
        EXPECT_EQ(target.getOwnedObject(), a.getOwnedObject());
    }

    QVSimStateArray stepped(3);
    stepped.stepFrom(&a, frame(1), 1.0 / 30);
    // The array adds the time step to the source's time, 4 + 1 = 5, while the elements move by the
    // separate length in seconds.
    EXPECT_EQ(stepped.time, frame(5));
    // A step moves the positions but leaves localPosition as it was, so the local coordinates can
    // no longer count as valid.
    EXPECT_FALSE(stepped.localCoordsValid);
    EXPECT_EQ(stepped.getOwnedObject(), a.getOwnedObject());
    // Element 1 has velocity 1 and starts at 0, so it moves by 1/30.
    EXPECT_EQ(stepped.elements[1].position.x, 1.0 / 30);

    stepped.clearForces();
    EXPECT_EQ(stepped.elements[0].force.y, 0);
    EXPECT_EQ(stepped.elements[0].torque.z, 0);
    QVSimStateArray empty;
    empty.clearForces();
    a.clearForces();
    EXPECT_EQ(a.elements[2].localPosition.x, 3) << "only force and torque are cleared";
    EXPECT_EQ(a.elements[2].velocity.x, 2);

    // The object goes with the last array that holds it.
    a.setOwnedObject(a.getOwnedObject());
    // Three arrays hold the object at this point: a, copy and stepped. The first two let go, copy
    // by taking the null of empty, and the object lives on until stepped lets go too.
    a.setOwnedObject(nullptr);
    copy.setOwnedObjectFrom(empty);
    EXPECT_EQ(attached, 1);
    stepped.setOwnedObject(nullptr);
    EXPECT_EQ(attached, 0);
}

/// Records whose state its one-body initial values get, and kicks it.
class Recorder : public PushBehavior {
public:
    using PushBehavior::PushBehavior;
    // Adds to the velocity instead of setting it, so an element visited twice would end at 10, not
    // 5.
    void accumInitialValues(QVSimulationState* state, QVTransformNode*) override
    {
        visited.push_back(state->position.x);
        state->velocity.x += 5;
    }
    std::vector<double> visited;
};

class QVSimStateArrayFormsTest : public SimulationFixture {};

// An element has no time of its own. The array forms pass each one to the one-body form as a
// QVSimulationState that carries the array's time, and the result ends up back in the element.
TEST_F(QVSimStateArrayFormsTest, DefaultArrayFormsRunEachElementThroughTheOneBodyForm)
{
    auto* push = dynamic_cast<PushBehavior*>(pushFactory().createBehavior(KWString("Push"), 0));
    ASSERT_NE(push, nullptr);
    // Owns the behaviour; push and b are two views of the same object.
    std::unique_ptr<QVSimulationBehavior> owner(push);
    QVSimulationBehavior& b = *push;
    push->force = {0, -30, 0};
    push->kick = {5, 0, 0};
    std::vector<CMTime> seen;
    push->hook = [&](QVSimulationState* s, QVTransformNode*) { seen.push_back(s->time); };

    QVSimStateArray array(3);
    array.time = frame(7);
    array.elements[1].force = {0, 1, 0};
    array.elements[1].localPosition = {4, 4, 4};
    b.accumForces(&array, nullptr);
    EXPECT_EQ(push->forceCalls.load(), 3);
    EXPECT_EQ(seen, std::vector<CMTime>(3, frame(7))) << "each element at the array's time";
    EXPECT_EQ(array.elements[0].force.y, -30);
    EXPECT_EQ(array.elements[1].force.y, -29) << "added to, never assigned";
    EXPECT_EQ(array.elements[1].localPosition.x, 4);

    QVSimStateArray empty;
    // An empty array makes no one-body call even when the count asks for three, and a count of
    // zero makes none on a filled array, so both counters stay put.
    b.accumForces(&empty, nullptr);
    b.accumInitialValues(&empty, 3, nullptr);
    b.accumInitialValues(&array, 0, nullptr);
    EXPECT_EQ(push->forceCalls.load(), 3);
    EXPECT_EQ(push->initialCalls.load(), 0);

    // The last count elements, from the last backwards, each once.
    struct Case {
        int count;
        std::vector<double> visited; // position.x of the elements, in call order
    };
    // A count of 2 visits elements 4 and 3. A count of 9 exceeds the five elements and is cut down
    // to them.
    for (const Case& c : {Case{2, {4, 3}}, Case{9, {4, 3, 2, 1, 0}}}) {
        SCOPED_TRACE(c.count);
        QVSimStateArray five(5);
        for (std::size_t i = 0; i < 5; ++i)
            five.elements[i].position.x = double(i);
        Recorder recorder(&pushFactory(), KWString("Recorder"), 0);
        // The cast is needed because Recorder's own accumInitialValues hides the base class's
        // array overload of the same name.
        static_cast<QVSimulationBehavior&>(recorder).accumInitialValues(&five, c.count, nullptr);
        EXPECT_EQ(recorder.visited, c.visited);
        // With two visited, i + 2 >= 5 picks elements 3 and 4. Exactly 5 there means a single
        // visit, and 0 elsewhere means the others were left alone.
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(five.elements[i].velocity.x, i + c.visited.size() >= 5 ? 5.0 : 0.0) << i;
    }
}

} // namespace
} // namespace simstatearraytest
