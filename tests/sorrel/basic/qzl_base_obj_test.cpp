// The bound base and scalars without a state vector: their defaults, the
// texts and the editor they ask of the framework (recording handles), and
// the coupling registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/sorrel_log.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/sorrel/basic/recording_handles.h"

namespace {

// Tests the bound scalars in two halves: first what they ask of recording handles, then how the
// coupling registry reaches them. setIstate enters an object in the registry under its variable's
// idNumber, and doIstateCoupling with that number notifies the objects entered there, which a
// counting observer makes visible. The registry is shared by the objects of all these tests, so
// each test relies on destroyed objects giving their slots back. The log callback and its list of
// warnings are shared too and are reset by the test that uses them.
const Fp2_AF baseObjFormatAF{};
const Fp2_AFPtr baseObjAfunFormat = &baseObjFormatAF;
const Fp2_AF otherAF{};
const Fp2_MenuData formMenu{};
// setEditMenu is given the address of this pointer, while the recorder stores the menu it points
// to. The test therefore compares with formMenu.
const Fp2_MenuData* const MENU_form = &formMenu;
const Fp2_MenuData otherMenu{};

TEST(UnboundObjects, FamilyDefaults) {
    CQzlFloat64Obj f;
    CQzlInt32Obj i;
    CQzlEnumObj e;
    CQzlBooleanObj b;
    CQzlStringObj s;
    EXPECT_EQ(f.get(), 666.0);
    EXPECT_EQ(f.getMin(), 2.666);
    EXPECT_EQ(f.getMax(), 2.666);
    // The unbound Int32 scalar answers 2 for its value as well as its limits, unlike the Int32
    // array, whose get answers 666.
    EXPECT_EQ(i.get(), 2);
    EXPECT_EQ(i.getMin(), 2);
    EXPECT_EQ(i.getMax(), 2);
    EXPECT_EQ(e.get(), 0);
    EXPECT_EQ(e.getMin(), 0);
    EXPECT_FALSE(b.get());
    EXPECT_STREQ(s.get(), "");

    EXPECT_STREQ(f.getString(), "ERROR");
    EXPECT_STREQ(f.getName(), "?");
}

TEST(BoundBase, BindingsStateAndEnabled) {
    CQzlInt32Obj o;
    // One setAfun call serves both the text and the editor, as the two getters show.
    o.setAfun(&baseObjAfunFormat);
    EXPECT_EQ(o.getFormatAfun(), &baseObjAfunFormat);
    EXPECT_EQ(o.getEditAfun(), &baseObjAfunFormat);
    CountingObserver w;
    w.watch(&o);
    // A state change is silent while setEnabled notifies, so code that changes the state cannot
    // count on a redraw from it.
    o.setState(STATE_fail);
    EXPECT_EQ(w.updates, 0);
    o.setEnabled(false);
    EXPECT_EQ(w.updates, 1);
    EXPECT_FALSE(o.getEnabled());
    o.reset();
    EXPECT_EQ(o.getState(), STATE_na);
}

TEST(BoundBase, TextThroughTheFormatActiveFunctionIntoItsOwnBuffer) {
    RecordingHandles rec;
    CQzlEnumObj o;
    o.setQzlHandles(&rec);
    EXPECT_STREQ(o.getString(), "ERROR");
    o.setFormatAfun(&baseObjAfunFormat);
    // The same address comes back from the next call, so a caller that wants to keep a text must
    // copy it first.
    const char* first = o.getString();
    EXPECT_STREQ(first, "F1/50");
    EXPECT_EQ(o.getString(), first);
    EXPECT_EQ(rec.formatSizes.back(), kQzlOutStrSize);
    o.setNameMess(nullptr);
    EXPECT_STREQ(o.getName(), "?");
}

TEST(BoundBase, ActivateAndDeactivateTheEditor) {
    RecordingHandles rec;
    CQzlFloat64Obj o;
    o.activate();  // no handles: nothing
    o.setQzlHandles(&rec);
    o.activate();  // nothing bound: nothing
    EXPECT_TRUE(rec.activations.empty());
    EXPECT_TRUE(rec.menus.empty());

    o.setEditAfun(&baseObjAfunFormat);
    // With both a function and a menu bound, one activate opens both and one deactivate takes both
    // back.
    o.setEditMenu(&MENU_form);
    o.activate();
    ASSERT_EQ(rec.activations.size(), 1u);
    EXPECT_EQ(rec.activations[0].af, baseObjAfunFormat);
    EXPECT_EQ(rec.activations[0].roles, FP2_ROLE_ALL);
    EXPECT_EQ(rec.activations[0].subops, "50");
    EXPECT_EQ(rec.menus, (std::vector<const Fp2_MenuData*>{&formMenu}));
    o.deactivate();
    EXPECT_EQ(rec.pops, 1);
    EXPECT_EQ(rec.menuPops, 1);

    // Deactivating must leave an editor alone that something else has opened since. Both pop
    // counts therefore stay at 1 from the first round.
    o.activate();
    rec.top = &otherAF;                // another active function took over
    rec.menus.push_back(&otherMenu);  // and another menu
    o.deactivate();
    EXPECT_EQ(rec.pops, 1);
    EXPECT_EQ(rec.menuPops, 1);
}

// ---- the coupling registry ------------------------------------------------------------------------

struct Variables {
    Is_IdStruct a{}, b{};
    // Bindings are passed as the address of a pointer, so the pointers are members that live as
    // long as the variables. A copy of this struct would still point into the original.
    const Is_IdStruct* const A = &a;
    const Is_IdStruct* const B = &b;
    Variables() {
        a.idNumber = 9001;
        b.idNumber = 9002;
    }
};

TEST(CouplingRegistry, RegistrationOrderNotAddressOrder) {
    Variables v;
    std::vector<const void*> order;
    auto first = std::make_unique<CQzlInt32Obj>();
    auto second = std::make_unique<CQzlInt32Obj>();
    CQzlInt32Obj other;
    CountingObserver o;
    for (CQzlBaseObj* x : std::initializer_list<CQzlBaseObj*>{first.get(), second.get(), &other}) o.watch(x);
    // The observer reports the ISubject base, whose address may differ from that of the whole
    // object. The expected list is cast to the same base for that reason.
    o.onUpdate = [&](ISubject* s) { order.push_back(s); };
    CQzlInt32Obj* low = std::min(first.get(), second.get());
    CQzlInt32Obj* high = std::max(first.get(), second.get());
    // The object at the higher address is registered first, so a registry that ran in address
    // order would give the reverse of the expected list.
    high->setIstate(&v.A);
    low->setIstate(&v.A);
    other.setIstate(&v.B);
    doIstateCoupling(9001);
    EXPECT_EQ(order, (std::vector<const void*>{static_cast<ISubject*>(high), static_cast<ISubject*>(low)}));
}

// A re-binding moves the object's one registration; binding to nothing
// leaves the coupling.
TEST(CouplingRegistry, ARebindingMovesTheOneRegistrationAndUnknownVariablesReachNobody) {
    Variables v;
    CQzlEnumObj x;
    CountingObserver o;
    o.watch(&x);
    struct Row {
        const Is_IdStruct* const* bind;
        int afterA, afterB;  // updates counted after coupling A, then B
    };
    // The rows act on the same object in turn. Binding B twice still gives one update, not two,
    // and after nullptr neither number reaches the object until A is bound again.
    const Row rows[] = {{&v.A, 1, 0}, {&v.B, 0, 1}, {&v.B, 0, 1}, {nullptr, 0, 0}, {&v.A, 1, 0}};
    for (const Row& r : rows) {
        x.setIstate(r.bind);
        o.updates = 0;
        doIstateCoupling(9001);
        EXPECT_EQ(o.updates, r.afterA);
        o.updates = 0;
        doIstateCoupling(9002);
        EXPECT_EQ(o.updates, r.afterB);
    }
    o.updates = 0;
    doIstateCoupling(4242);
    EXPECT_EQ(o.updates, 0);
}

// The callback has no parameter for context, so the lines it keeps need a place outside the test.
std::vector<std::string> warnings;
void keepWarning(SorrelLogLevel level, const char* line) {
    if (level == SorrelLogLevel::Warning) warnings.emplace_back(line);
}

// Many re-bindings of one object take no more slots: the rest of the
// registry still takes every other object, the one beyond it is refused
// with a log line, and a destroyed object frees its slot.
TEST(CouplingRegistry, RebindingsTakeNoSlotsAndAFullRegistryRefusesWithALogLine) {
    Variables v;
    warnings.clear();
    setSorrelLog(keepWarning);
    CountingObserver o;
    auto rebound = std::make_unique<CQzlInt32Obj>();
    // The last pass has an odd i (4 * kCouplingSlots - 1), so the object ends up bound to A and is
    // counted when 9001 is coupled.
    for (int i = 0; i < 4 * kCouplingSlots; ++i) rebound->setIstate(i % 2 ? &v.A : &v.B);
    // One slot fewer than the total, because the re-bound object holds the remaining one. Together
    // they fill the registry exactly.
    std::vector<std::unique_ptr<CQzlBooleanObj>> others(kCouplingSlots - 1);
    for (auto& x : others) {
        x = std::make_unique<CQzlBooleanObj>();
        x->setIstate(&v.A);
        o.watch(x.get());
    }
    EXPECT_TRUE(warnings.empty());
    o.watch(rebound.get());
    doIstateCoupling(9001);
    EXPECT_EQ(o.updates, kCouplingSlots);
    CQzlBooleanObj beyond;
    o.watch(&beyond);
    beyond.setIstate(&v.A);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("coupling slots are taken"), std::string::npos);
    // This is the reset of the unique_ptr, which destroys the object, and not the object's own
    // reset, which changes its state.
    rebound.reset();  // frees its slot
    // The refused binding was not queued, so it has to be repeated once a slot is free.
    beyond.setIstate(&v.A);
    o.updates = 0;
    doIstateCoupling(9001);
    EXPECT_EQ(o.updates, kCouplingSlots);
    EXPECT_EQ(warnings.size(), 1u);
    // Removes the test's callback so that later log lines no longer reach the list.
    setSorrelLog(nullptr);
}

TEST(CouplingRegistry, ADestroyedObjectIsNeverReachedAndFreesItsSlots) {
    Variables v;
    CountingObserver o;
    {
        // The inner scope destroys the object while it is still bound, so the destructor itself
        // has to take it out of the registry.
        CQzlBooleanObj gone;
        o.watch(&gone);
        gone.setIstate(&v.A);
    }
    doIstateCoupling(9001);
    EXPECT_EQ(o.updates, 0);
    CQzlBooleanObj kept;
    o.watch(&kept);
    kept.setIstate(&v.A);
    doIstateCoupling(9001);
    EXPECT_EQ(o.updates, 1);
}

TEST(CouplingRegistry, AnObjectDestroyedDuringCouplingIsSkipped) {
    Variables v;
    auto* victim = new CQzlInt32Obj;
    CQzlInt32Obj killer;
    // The registration order matters: the killer is reached first, while the victim's entry is
    // still ahead in the same run.
    killer.setIstate(&v.A);
    victim->setIstate(&v.A);
    CountingObserver k, w;
    k.watch(&killer);
    w.watch(victim);
    // Deletes the victim in the middle of the run. A run over a list of objects gathered
    // beforehand would go on to touch freed memory. The killer must be notified just once, as a
    // second call would delete the victim again.
    k.onUpdate = [&](ISubject*) { delete victim; };
    doIstateCoupling(9001);
    EXPECT_EQ(k.updates, 1);
    EXPECT_EQ(w.updates, 0);
}


}  // namespace
