// The collections' base: which member changes it lets through (a disabled
// bound or simple object is refused with one settings conflict, through the
// application's reporter), its handles after open and its fixed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorrel/basic/qzl_scalars.h"
#include "sorrel/basic/simple_obj.h"
#include "src/display/sorrelScreens/qzl_param_collection.h"
#include "src/main/reporter.h"
#include "src/vrex_tabs/status_haps.h"
#include "tests/src/qzl/objects/framework_fixture.h"
#include "tests/support/keep_hardware.h"
#include "tests/support/scoped_global.h"

namespace {

class Collection : public CQzlParamCollection {
public:
    ~Collection() override {
        leaveCoupling();
        stopWatching();
    }
    void update(ISubject* s) override { seen.push_back(s); }
    std::vector<ISubject*> seen;
};

class ParamCollection : public SorrelFramework {
protected:
    void SetUp() override {
        SorrelFramework::SetUp();
        if (HasFatalFailure()) return;
        // A reporter of its own that stores what it is given (as before the
        // framework's display reporters are reached), handed over as
        // start-up hands the application's.
        reporter_resetStore();
        reporter = new Reporter;
        keptObjects().push_back(reporter);
        CQzlParamCollection::reportHappening = [](Qzl_Happening h, const char* text) {
            reporter->ReportHappening(h, "%s", text);
        };
    }
    void TearDown() override {
        CQzlParamCollection::reportHappening = nullptr;
        reporter = nullptr;
        reporter_resetStore();
        SorrelFramework::TearDown();
    }
    // The happenings reported so far, as "number text".
    static std::vector<std::string> reported() {
        std::vector<std::string> out;
        for (int i = 0; i < GetNumStoredHaps(); ++i)
            out.push_back(std::to_string(int(GetStoredHap(i))) + " " + GetStoredHapStr(i));
        return out;
    }
};

TEST_F(ParamCollection, PreupdateRefusesOnlyADisabledObject) {
    Collection c;
    c.open();
    CQzlInt32Obj bound;
    bound.setQzlHandles(handles);
    CSimpleObj<long> simple;
    struct Case {
        const char* name;
        ISubject* subject;
        IObj* disable;   // what is disabled first (null: nothing)
        bool allowed;
    };
    const std::string conflict = std::to_string(int(HAP_settingsConflict)) + " Not applicable in current mode";
    const Case cases[] = {
        {"null", nullptr, nullptr, true},
        {"enabled bound", &bound, nullptr, true},
        {"enabled simple", &simple, nullptr, true},
        {"disabled bound", &bound, &bound, false},
        {"disabled simple", &simple, &simple, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reporter_resetStore();
        bound.setEnabled(true);
        simple.setEnabled(true);
        if (k.disable != nullptr) k.disable->setEnabled(false);
        EXPECT_EQ(c.preupdate(k.subject), k.allowed);
        EXPECT_EQ(reported(), k.allowed ? std::vector<std::string>{} : std::vector<std::string>{conflict});
    }
}

// A subject that is neither kind of object is let through, even when the
// thing behind it says it is disabled.
TEST_F(ParamCollection, PreupdateLetsAForeignSubjectThrough) {
    Collection c;
    class Plain : public CSimpleSubject {} plain;
    reporter_resetStore();
    EXPECT_TRUE(c.preupdate(&plain));
    EXPECT_TRUE(reported().empty());
}

TEST_F(ParamCollection, NothingIsReportedWithoutAReporter) {
    Collection c;
    CSimpleObj<long> simple;
    simple.setEnabled(false);
    CQzlParamCollection::reportHappening = nullptr;
    EXPECT_FALSE(c.preupdate(&simple));
    EXPECT_TRUE(reported().empty());
}

TEST_F(ParamCollection, OpenTakesTheManagersHandlesAndTheTextIsFixed) {
    Collection c;
    EXPECT_EQ(c.getQzlHandles(), nullptr);
    c.open();
    EXPECT_EQ(c.getQzlHandles(), handles);
    EXPECT_STREQ(c.getString(), "nothing here yet");
    EXPECT_EQ(c.getState(), STATE_ok);
    EXPECT_TRUE(c.getEnabled());
    c.reSyncCollection();
    EXPECT_STREQ(c.getString(), "nothing here yet");
}

// The collection hears its watched members; preupdate is its caller's
// question, not a filter of update.
TEST_F(ParamCollection, AWatchedMemberReachesUpdate) {
    Collection c;
    c.open();
    CQzlInt32Obj member;
    member.setQzlHandles(handles);
    member.setIstate(&IST_qvibAddress);
    member.setFcode(&FCOD_QVIB_address);
    c.watch(&member);
    ASSERT_EQ(ask("SYST:COMM:GPIB:ADDR 9;:SYST:ERR?"), "+0,\"No error\"");
    EXPECT_EQ(c.seen, std::vector<ISubject*>{&member});
    c.dontWatch(&member);
    c.watch(nullptr);
    ask("SYST:COMM:GPIB:ADDR 10");
    EXPECT_EQ(c.seen.size(), 1u);
}

}  // namespace
