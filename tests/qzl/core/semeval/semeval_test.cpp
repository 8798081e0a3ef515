// The evaluator's road: opening, handles, function-code checks, engines,
// locks, failure chaining, recall, callouts, coupling queues and bump flags.
#include <cmath>
#include <cstring>

#include "tests/qzl/core/semeval/semeval_fixture.h"

StubLog stubLog;
int lockDepth = 0;

// ---- the routines the test table names -----------------------------------------------------

Qzl_Happening W_tstStub(Is_Handle, void**, const Se_Fop*, Se_Parm**) {
    ++stubLog.stubCalls;
    // Sampled during the call, since the evaluator has released the locks again by the time the
    // test can look.
    stubLog.lockDepthInStub = lockDepth;
    return stubLog.stubResult;
}

Qzl_Happening W_tstQueryStub(Is_Handle, void**, const Se_Fop*, Se_Parm** answers) {
    ++stubLog.queryStubCalls;
    if (answers != nullptr && answers[0] != nullptr) answers[0]->i32.value = 42;
    return hap_OK;
}

Qzl_Happening W_tstEomFunction(Is_Handle, void**, const Se_Fop* fop, Se_Parm** answers) {
    // At the end of a message there is no request to hand over, so both pointers are expected to
    // be null.
    EXPECT_EQ(fop, nullptr);
    EXPECT_EQ(answers, nullptr);
    ++stubLog.eomCalls;
    return stubLog.eomResult;
}

Qzl_Happening W_tstCouple(Is_Handle, void** handles, const Se_Fop*, Se_Parm**) {
    // The cast holds only while the evaluator is the first handle passed. Its queue length and
    // bump result are read here because they belong to the queue now being worked off.
    auto se = static_cast<Se_Handle>(handles[0]);
    stubLog.coupleEntries.push_back(se->nCouplingQueueElements);
    stubLog.coupleBumped.push_back(se->couplingBumpResult != 0);
    stubLog.order.push_back("couple");
    return stubLog.coupleResult;
}

Qzl_Happening W_tstCouple2(Is_Handle, void**, const Se_Fop*, Se_Parm**) {
    ++stubLog.couple2Calls;
    stubLog.order.push_back("couple2");
    return hap_OK;
}

// Writes a Qzl_Float64, so result has to point at a value of that type.
Qzl_Happening tst_maxRoutine(void* result, const void*, Is_Handle, Se_SubopIndex) {
    *static_cast<Qzl_Float64*>(result) = 123.0;
    return hap_OK;
}

using Evaluator = SemevalFixture;

// ---- opening and handles -------------------------------------------------------------------------

TEST_F(Evaluator, OpensOnlyTablesOfItsRevisionHundred) {
    EXPECT_EQ(se->getRev(se), 320);
    EXPECT_EQ(se_open(nullptr, &tst_semeval), nullptr);
    EXPECT_EQ(se_open(mm, nullptr), nullptr);
    // The copy changes nothing but the revision. Against 320, a table of 410 has another hundred
    // (4) and is refused, while 399 has the same hundred (3) and opens although its last digits
    // differ.
    Se_Info other = tst_semeval;
    other._moduleRevNumber_ = 410;
    EXPECT_EQ(se_open(mm, &other), nullptr);
    other._moduleRevNumber_ = 399;
    Se_Handle second = se_open(mm, &other);
    ASSERT_NE(second, nullptr);
    second->close(second);
}

TEST_F(Evaluator, HandlesAreStoredAtTheFirstEqualName) {
    void* h = nullptr;
    EXPECT_EQ(se->getHandle(se, "", &h), hap_OK);
    EXPECT_EQ(h, se);  // position 0: the evaluator itself
    EXPECT_EQ(se->getHandle(se, "memmgr", &h), hap_OK);
    EXPECT_EQ(h, mm);
    int marker = 0;
    EXPECT_EQ(se->registerHandle(se, "se", &marker), hap_OK);
    // The name "se" stands at place 9 and leaves the evaluator's own entry at place 0 untouched.
    EXPECT_EQ(se->handleList[9], &marker);
    EXPECT_EQ(se->handleList[0], se);
    EXPECT_EQ(se->handleList[1], is);  // the repeated "istate" at 15 is never found
    EXPECT_EQ(se->handleList[15], nullptr);
    EXPECT_EQ(se->registerHandle(se, "noSuchHandle", &marker), hap_fail);
    EXPECT_EQ(se->getHandle(se, "noSuchHandle", &h), hap_fail);
    // h still pointed at the memory manager, so null proves that the failed lookup wrote it.
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(se->_mOdUlEsPaRe1_(se), hap_systemError);
}

TEST_F(Evaluator, FunctionCodesAreValidOnlyAsTheTableEntryOfTheirNumber) {
    // A null code is valid because it marks a request without a function code, as used for the
    // bare end of message.
    EXPECT_TRUE(se->validFcode(se, nullptr));
    EXPECT_TRUE(se->validFcode(se, FCOD_exprStr));
    Se_FcodeBodyS copy = *FCOD_chanI32;  // right number, other body
    EXPECT_FALSE(se->validFcode(se, &copy));
    copy.fcodeId = 999;
    EXPECT_FALSE(se->validFcode(se, &copy));
    Req r(&copy, SE_COMMAND);
    EXPECT_EQ(run(r), hap_fail);
    EXPECT_EQ(se->getFcodeID(se, FCOD_str), FCODN_str);
    EXPECT_STREQ(se->getFcodeName(se, FCOD_str), "str");
    EXPECT_STREQ(se->getFcodeName(se, nullptr), "null");
    EXPECT_EQ(se->convertFcodeName(se, "coupB"), FCOD_coupB);
    EXPECT_EQ(se->convertFcodeName(se, "nope"), nullptr);
}

TEST_F(Evaluator, FunctionCodesAreFoundByTheirNumber) {
    EXPECT_EQ(se_fcodeOfNumber(se, FCODN_str), FCOD_str);
    EXPECT_EQ(se_fcodeOfNumber(se, FCODN_exprStr), FCOD_exprStr);
    // Numbers past the end and below zero, and a null evaluator, give null instead of an entry.
    EXPECT_EQ(se_fcodeOfNumber(se, FCODN_longStr + 1000), nullptr);
    EXPECT_EQ(se_fcodeOfNumber(se, -1), nullptr);
    EXPECT_EQ(se_fcodeOfNumber(nullptr, FCODN_str), nullptr);
}

// ---- the road of one request ---------------------------------------------------------------------

TEST_F(Evaluator, EndOfMessageOnlyRunsCouplingStepAndEomRoutine) {
    Req r(nullptr, SE_COMMAND);
    EXPECT_EQ(run(r, 1), hap_OK);
    EXPECT_EQ(stubLog.eomCalls, 1);
    EXPECT_EQ(run(r, 0), hap_OK);
    EXPECT_EQ(stubLog.eomCalls, 1);
    EXPECT_EQ(se->evaluateBumpedValues(se, r.fop()), hap_OK);  // state only: no end of message
    EXPECT_EQ(stubLog.eomCalls, 1);

    // A failing end-of-message routine has its own happening written to the reporter. evaluate
    // then answers hap_hapReported, which tells the caller that the reporter already has it.
    stubLog.eomResult = hap_argOutOfRange;
    EXPECT_EQ(run(r, 1), hap_hapReported);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, hap_argOutOfRange);
}

TEST_F(Evaluator, NothingRunsWithoutAReporter) {
    // Registering null takes the reporter away. The request has both a stub and an end of message,
    // and the counters show that neither was reached.
    se->registerHandle(se, "hapreporter", nullptr);
    Req r(FCOD_stubBoth, SE_COMMAND);
    EXPECT_EQ(run(r, 1), hap_fail);
    EXPECT_EQ(stubLog.stubCalls, 0);
    EXPECT_EQ(stubLog.eomCalls, 0);
}

TEST_F(Evaluator, ChannelSuffixBeyondTheDimensionCallsNoStub) {
    // Valid suffixes of this code are 1 and 2. The value 5 is accepted below, so only the suffix 3
    // can cause the failure.
    Req bad(FCOD_chanI32, SE_COMMAND);
    bad.i32(5).suffix(3);
    EXPECT_EQ(run(bad), hap_subopOutOfRange);
    EXPECT_EQ(stubLog.stubCalls, 0);

    Req good(FCOD_chanI32, SE_COMMAND);
    good.i32(5).suffix(2);
    EXPECT_EQ(run(good), hap_OK);
    EXPECT_EQ(stubLog.stubCalls, 1);
    // The suffix counts from 1 and the state index from 0: suffix 2 writes index 1, and index 0
    // keeps its 100000.
    EXPECT_EQ(read<Qzl_Int32>(IST_cal_cfac_scaled, 1), 5);
    EXPECT_EQ(read<Qzl_Int32>(IST_cal_cfac_scaled, 0), 100000);

    Req query(FCOD_chanI32, SE_QUERY);
    query.suffix(0);
    Se_Parm answer{};
    EXPECT_EQ(ask(query, &answer), hap_subopOutOfRange);
    query.suffix(2);
    EXPECT_EQ(ask(query, &answer), hap_OK);
    EXPECT_EQ(answer.i32.value, 5);
}

TEST_F(Evaluator, MissingFormsAndUnknownEnginesFail) {
    // FCOD_noForms has neither a command nor a query form and gives hap_fail; FCOD_unusedKind is
    // of a kind no engine handles and gives hap_systemError.
    Req noCommand(FCOD_noForms, SE_COMMAND);
    Req noQuery(FCOD_noForms, SE_QUERY);
    Req unusedCommand(FCOD_unusedKind, SE_COMMAND);
    Req unusedQuery(FCOD_unusedKind, SE_QUERY);
    Req stateQuery(FCOD_chanI32, SE_QUERY);
    EXPECT_EQ(run(noCommand), hap_fail);
    EXPECT_EQ(run(noQuery), hap_fail);
    EXPECT_EQ(run(unusedCommand), hap_systemError);
    EXPECT_EQ(run(unusedQuery), hap_systemError);
    // State-only evaluation takes commands only, so a query fails although evaluate can query the
    // same code.
    EXPECT_EQ(se->evaluateBumpedValues(se, stateQuery.fop()), hap_fail);
    // None of these failures may leave a lock behind.
    EXPECT_EQ(lockDepth, 0);
}

TEST_F(Evaluator, ParameterCountMustMatch) {
    Req none(FCOD_clipC0, SE_COMMAND);
    EXPECT_EQ(run(none), hap_tooFewParameters);
    Req two(FCOD_clipC0, SE_COMMAND);
    two.i32(1).i32(2);
    EXPECT_EQ(run(two), hap_tooManyParameters);
    // A query may carry one word such as MIN, but not two. It fails on the count, so no answer is
    // needed here.
    Req query(FCOD_clipC0, SE_QUERY);
    query.kind(SE_DATA_MIN).kind(SE_DATA_MAX);
    EXPECT_EQ(ask(query, nullptr), hap_tooManyParameters);
    EXPECT_EQ(stubLog.stubCalls, 0);
}

TEST_F(Evaluator, QueryAnswersPresentValueMinMaxAndRejectsOthers) {
    // Written straight to the state, so that the present value 2.5 cannot be confused with the
    // maximum of 1000.
    write<Qzl_Float64>(IST_dummy_64_bit_float2, 2.5);
    Se_Parm answer{};
    Req plain(FCOD_f64, SE_QUERY);
    EXPECT_EQ(ask(plain, &answer), hap_OK);
    EXPECT_EQ(answer.f64.value, 2.5);
    Req def(FCOD_f64, SE_QUERY);
    def.kind(SE_DATA_DEFAULT);
    // Cleared, or the 2.5 left by the first query would satisfy the check below.
    answer = {};
    EXPECT_EQ(ask(def, &answer), hap_OK);
    EXPECT_EQ(answer.f64.value, 2.5);  // DEF answers the present value, not the default
    Req max(FCOD_f64, SE_QUERY);
    max.kind(SE_DATA_MAX);
    EXPECT_EQ(ask(max, &answer), hap_OK);
    EXPECT_EQ(answer.f64.value, 1000.0);
    Req min(FCOD_f64, SE_QUERY);
    min.kind(SE_DATA_MIN);
    EXPECT_EQ(ask(min, &answer), hap_fail);  // no minimum described
    Req number(FCOD_f64, SE_QUERY);
    // A number is no query word and gives hap_queryGenError, unlike MIN, which is a known word
    // whose value the table lacks.
    number.f64(1.0);
    EXPECT_EQ(ask(number, &answer), hap_queryGenError);
}

TEST_F(Evaluator, StubQueryFillsTheCallersAnswer) {
    Req q(FCOD_stubBoth, SE_QUERY);
    Se_Parm answer{};
    Qzl_Boolean flag = 0;
    Se_Parm* answers[1] = {&answer};
    EXPECT_EQ(se->evaluate(se, q.fop(), answers, &flag, 0), hap_OK);
    EXPECT_EQ(answer.i32.value, 42);
    // The evaluator still holds the caller's flag pointer after the call, so the flag has to
    // outlive any use of queryFlag.
    EXPECT_EQ(se->queryFlag, &flag);
}

// ---- resource locks -------------------------------------------------------------------------------

TEST_F(Evaluator, LocksAreHeldUntilTheStubReturns) {
    Req r(FCOD_stubBoth, SE_COMMAND);
    EXPECT_EQ(run(r), hap_OK);
    EXPECT_EQ(stubLog.lockDepthInStub, 1);
    EXPECT_EQ(lockDepth, 0);

    Req set(FCOD_isidLim, SE_COMMAND);  // set engine with a lock
    set.f64(0.05);
    EXPECT_EQ(run(set), hap_OK);
    EXPECT_EQ(stubLog.lockDepthInStub, 1);
    EXPECT_EQ(lockDepth, 0);

    Req unlocked(FCOD_chanI32, SE_COMMAND);  // locks nothing
    unlocked.i32(1).suffix(1);
    EXPECT_EQ(run(unlocked), hap_OK);
    EXPECT_EQ(stubLog.lockDepthInStub, 0);
}

TEST_F(Evaluator, HandlerThatReleasedTheLocksIsLeftAlone) {
    // This result tells the evaluator that the handler has given up the locks itself, so it skips
    // its own unlock. The stub here released nothing, which leaves the depth at 1 and makes the
    // skipped unlock visible.
    stubLog.stubResult = hap_resourceNotLocked;
    Req r(FCOD_stubBoth, SE_COMMAND);
    EXPECT_EQ(run(r), hap_resourceNotLocked);
    EXPECT_EQ(lockDepth, 1);  // the evaluator did not unlock
    // Gives back the lock that is still held before the fixture closes the lock handle.
    EXPECT_EQ(se->unlockFunction(se, FCOD_stubBoth, SE_COMMAND), hap_OK);
}

TEST_F(Evaluator, LockFunctionLocksTheBodyOfTheOperation) {
    EXPECT_EQ(se->lockFunction(se, FCOD_stubBoth, SE_COMMAND), hap_OK);
    EXPECT_EQ(lockDepth, 1);
    EXPECT_EQ(se->unlockFunction(se, FCOD_stubBoth, SE_COMMAND), hap_OK);
    EXPECT_EQ(lockDepth, 0);
    EXPECT_EQ(se->lockFunction(se, FCOD_noForms, SE_QUERY), hap_fail);
    // An equal copy is refused: the code counts only by its address in the table.
    Se_FcodeBodyS stray = *FCOD_stubBoth;
    EXPECT_EQ(se->lockFunction(se, &stray, SE_COMMAND), hap_fail);
    // Without a lock handle the call succeeds, although the same stray code has just failed: the
    // missing handle decides before the code does.
    se->registerHandle(se, "rlock", nullptr);
    EXPECT_EQ(se->lockFunction(se, &stray, SE_COMMAND), hap_OK);  // nothing to lock with
}

// ---- failures of several parameters --------------------------------------------------------------

TEST_F(Evaluator, EveryFailureButTheLastIsReportedAndTheStubStillRuns) {
    // Three failures arise in order: the first NAN, the false validation and the second NAN. One
    // is held back at a time and reported when the next arrives, so the first two reach the
    // reporter and the last is returned.
    Req r(FCOD_multi, SE_COMMAND);
    r.f64(NAN).i32(5).f64(NAN);
    EXPECT_EQ(run(r), hap_illegalParmValue);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, hap_illegalParmValue);
    EXPECT_EQ(reports[1].first, hap_validReturnedFalse);  // the validation block answers false
    EXPECT_EQ(stubLog.stubCalls, 1);
    // The middle parameter, given as 5 and stored as 15, is written although its neighbours
    // failed.
    EXPECT_EQ(read<Qzl_Int32>(IST_zeroSetIterations), 15);

    reports.clear();
    stubLog.stubResult = hap_argOutOfRange;  // the stub's failure wins; the kept one is reported
    // Now the failures are the validation, the last NAN and the stub, which makes two reports and
    // returns the stub's result.
    Req one(FCOD_multi, SE_COMMAND);
    one.f64(1).i32(5).f64(NAN);
    EXPECT_EQ(run(one), hap_argOutOfRange);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].first, hap_illegalParmValue);
}

TEST_F(Evaluator, StateOnlyEvaluationWritesWithoutStub) {
    Req r(FCOD_clipC0, SE_COMMAND);
    r.i32(42);
    EXPECT_EQ(se->evaluateBumpedValues(se, r.fop()), hap_OK);
    EXPECT_EQ(read<Qzl_Int32>(IST_zeroSetIterations), 42);
    EXPECT_EQ(stubLog.stubCalls, 0);
    EXPECT_EQ(se->enableIstateLocking(se, 0), hap_OK);  // plain state access works the same
    // Changes the value in the built request; 43 instead of 42 proves that this second write took
    // place.
    r.p[0].i32.value = 43;
    EXPECT_EQ(se->evaluateBumpedValues(se, r.fop()), hap_OK);
    EXPECT_EQ(read<Qzl_Int32>(IST_zeroSetIterations), 43);
    Req stub(FCOD_stubBoth, SE_COMMAND);
    EXPECT_EQ(se->evaluateBumpedValues(se, stub.fop()), hap_OK);
    EXPECT_EQ(stubLog.stubCalls, 0);
}

// ---- recall -----------------------------------------------------------------------------------------

TEST_F(Evaluator, RecallRerunsTheStubsWithoutLocksOrParameters) {
    // A list of pointers to codes, ended by null. FCOD_chanI32 is otherwise sent with a value and
    // a suffix, but recall calls its stub without them.
    const Se_Fcode* list[] = {&FCOD_chanI32, &FCOD_stubBoth, nullptr};
    EXPECT_EQ(se->recall(se, list), hap_OK);
    EXPECT_EQ(stubLog.stubCalls, 2);
    EXPECT_EQ(stubLog.lockDepthInStub, 0);
    EXPECT_EQ(se->recall(se, nullptr), hap_OK);

    // The list stops at the failing code: one more stub call makes 3, and the entry behind it is
    // not reached.
    const Se_Fcode* bad[] = {&FCOD_stubBoth, &FCOD_noForms, &FCOD_stubBoth, nullptr};
    EXPECT_EQ(se->recall(se, bad), hap_fail);
    EXPECT_EQ(stubLog.stubCalls, 3);

    stubLog.stubResult = hap_argOutOfRange;
    EXPECT_EQ(se->recall(se, list), hap_argOutOfRange);
    EXPECT_EQ(stubLog.stubCalls, 4);  // the first failure ends the list
}

// ---- callouts and trace -------------------------------------------------------------------------------

struct CalloutLog {
    std::vector<std::string> lines;
    int starts = 0;
    Qzl_Happening endResult = 1;
};

TEST_F(Evaluator, CalloutsSurroundEveryEvaluationAndTraceNamesTheCode) {
    CalloutLog log;
    // Callouts are plain function pointers, so the lambdas capture nothing and get the log through
    // the parameter pointer registered with them.
    auto verbose = [](void* p, const char* text) -> int {
        static_cast<CalloutLog*>(p)->lines.emplace_back(text);
        return 0;
    };
    auto start = [](void* p, Se_Handle, Se_Fcode, Se_EvaluateHowMuch, Qzl_Boolean, Se_Operation) {
        ++static_cast<CalloutLog*>(p)->starts;
    };
    auto end = [](void* p, Se_Handle, Se_Fcode, Se_EvaluateHowMuch, Qzl_Boolean, Se_Operation, Qzl_Happening h) {
        static_cast<CalloutLog*>(p)->endResult = h;
    };
    // The plus turns the lambda into a function pointer of an exact type, and registerFunction
    // accepts a callout by that type.
    EXPECT_EQ(se->registerFunction(se, "verbose", +verbose, &log), hap_OK);
    EXPECT_EQ(se->registerFunction(se, "startFcode", +start, &log), hap_OK);
    EXPECT_EQ(se->registerFunction(se, "endFcode", +end, &log), hap_OK);
    EXPECT_EQ(se->registerFunction(se, "other", nullptr, nullptr), hap_systemError);
    void* par = nullptr;
    EXPECT_EQ(se->getFunction(se, "startFcode", &par), +start);
    EXPECT_EQ(par, &log);
    EXPECT_EQ(se->getFunction(se, "other", &par), nullptr);
    // Each callout only with its own type: a start callout is no end callout,
    // and a refused one leaves the registered callout and its parameter.
    EXPECT_EQ(se->registerFunction(se, "endFcode", +start, nullptr), hap_systemError);
    EXPECT_EQ(se->registerFunction(se, "startFcode", +end, nullptr), hap_systemError);
    // Returns void where the verbose callout returns int, which is enough to be refused.
    EXPECT_EQ(se->registerFunction(se, "verbose", +[](void*, const char*) {}, nullptr), hap_systemError);
    EXPECT_EQ(se->getFunction(se, "endFcode", &par), +end);
    EXPECT_EQ(par, &log);

    Req r(FCOD_noForms, SE_COMMAND);
    // A failing request gets both callouts too, and the end callout hears its result.
    EXPECT_EQ(run(r, 1), hap_fail);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.endResult, hap_fail);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "se_evaluateSomeOrAll(SE_COMMAND,FCOD_noForms,eomFlag=TRUE)\n");

    // Without a name list (the instrument's table) the code is traced by its number.
    Se_FcodeGroup group = *tst_semeval.allGroups;
    // Only copies are changed, since tst_semeval is shared by the other tests. The second
    // evaluator is opened on these locals, so it is closed before they go out of scope.
    group.seFcodeNames = nullptr;
    Se_Info unnamed = tst_semeval;
    unnamed.allGroups = &group;
    Se_Handle other = se_open(mm, &unnamed);
    ASSERT_NE(other, nullptr);
    other->registerHandle(other, "hapreporter", &hr);
    other->registerFunction(other, "verbose", +verbose, &log);
    log.lines.clear();
    Req q(FCOD_noForms, SE_QUERY);
    EXPECT_EQ(other->evaluate(other, q.fop(), nullptr, nullptr, 0), hap_fail);
    // A missing name gives an empty text, not null; the trace then puts the number 12 behind a #
    // sign.
    EXPECT_STREQ(other->getFcodeName(other, FCOD_noForms), "");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "se_evaluateSomeOrAll(SE_QUERY,FCOD_#12,eomFlag=FALSE)\n");
    other->close(other);
}

// ---- coupling queues and bump flags --------------------------------------------------------------------

TEST_F(Evaluator, CodesOfOneQueueCallItsFunctionOnceAtTheEndOfMessage) {
    // Both codes feed one queue: W_tstCouple is called once and sees 2 entries, then W_tstCouple2
    // runs once.
    Req a(FCOD_coupA, SE_COMMAND);
    a.i32(3);
    Req b(FCOD_coupB, SE_COMMAND);
    b.i32(4);
    EXPECT_EQ(run(a), hap_OK);
    EXPECT_EQ(run(b), hap_OK);
    EXPECT_EQ(read<Qzl_Int32>(IST_zeroSetIterations), 3);  // the sets run at once
    EXPECT_TRUE(stubLog.coupleEntries.empty());
    // A null code with the end-of-message flag works off the queues; before it, no coupling
    // function has run.
    Req eom(nullptr, SE_COMMAND);
    EXPECT_EQ(run(eom, 1), hap_OK);
    EXPECT_EQ(stubLog.coupleEntries, std::vector<int>{2});
    EXPECT_EQ(stubLog.couple2Calls, 1);
    EXPECT_EQ(stubLog.order, (std::vector<std::string>{"couple", "couple2"}));
    EXPECT_EQ(se->coupling->activeCouplingQueues, 0);

    EXPECT_EQ(run(eom, 1), hap_OK);  // the next message starts empty
    EXPECT_EQ(stubLog.coupleEntries.size(), 1u);
}

TEST_F(Evaluator, TwentyFirstQueueEntryFailsAndTheMessageRunsNoCoupling) {
    Req a(FCOD_coupA, SE_COMMAND);
    a.i32(1);
    // A queue holds 20 entries, so these fill it exactly.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(run(a), hap_OK);
    // Cleared after the accepted commands, so that the 0 below speaks for the refused one alone.
    stubLog.stubCalls = 0;
    EXPECT_EQ(run(a), hap_fail);
    EXPECT_EQ(stubLog.stubCalls, 0);  // the failing resolver keeps the set engine from running
    EXPECT_EQ(run(a), hap_fail);      // overflowed until the end of the message
    Req eom(nullptr, SE_COMMAND);
    // The overflow surfaces again at the end of the message: it is reported as hap_fail, and the
    // coupling function is not called for the incomplete queue.
    EXPECT_EQ(run(eom, 1), hap_hapReported);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, hap_fail);
    EXPECT_TRUE(stubLog.coupleEntries.empty());
    EXPECT_EQ(run(a), hap_OK);  // cleared
}

TEST_F(Evaluator, BumpFlagsLiveUntilTheEndOfMessage) {
    // Starts at 1 so that the hap_OK written by the query is seen.
    Qzl_Happening h = 1;
    EXPECT_EQ(se->bumpFlagClear(se, FCOD_coupA), hap_OK);
    EXPECT_EQ(se->coupling->activeBumpFlags, 0);  // clearing creates nothing
    // False alone can mean a clear flag or a refused code; the happening decides. Here it is
    // hap_OK, while the stray code below gives hap_fail.
    EXPECT_FALSE(se->bumpFlagQuery(se, FCOD_coupA, &h));
    EXPECT_EQ(h, hap_OK);

    EXPECT_EQ(se->bumpFlagSet(se, FCOD_coupA), hap_OK);
    EXPECT_TRUE(se->bumpFlagQuery(se, FCOD_coupA, &h));
    EXPECT_EQ(se->coupling->bumpList[0].queueSet, 1u);  // its queue was created for it

    // Only coupB is sent, but it shares the queue with coupA, whose flag is set; the coupling
    // function therefore sees a true bump result.
    Req b(FCOD_coupB, SE_COMMAND);
    b.i32(4);
    EXPECT_EQ(run(b), hap_OK);
    Req eom(nullptr, SE_COMMAND);
    EXPECT_EQ(run(eom, 1), hap_OK);
    EXPECT_EQ(stubLog.coupleBumped, std::vector<bool>{true});  // coupA's flag names the queue
    // The end of the message has cleared the flag without a call of bumpFlagClear.
    EXPECT_FALSE(se->bumpFlagQuery(se, FCOD_coupA, &h));
    EXPECT_EQ(h, hap_OK);

    Se_FcodeBodyS stray = *FCOD_coupA;
    EXPECT_EQ(se->bumpFlagSet(se, &stray), hap_fail);
    EXPECT_FALSE(se->bumpFlagQuery(se, &stray, &h));
    EXPECT_EQ(h, hap_fail);
}

TEST_F(Evaluator, ResolverClearsTheFlagOfTheCodeItQueues) {
    // The flag is set first, then the code itself is sent: queueing it drops the flag at once,
    // without waiting for the end of the message.
    EXPECT_EQ(se->bumpFlagSet(se, FCOD_coupA), hap_OK);
    Req a(FCOD_coupA, SE_COMMAND);
    a.i32(2);
    EXPECT_EQ(run(a), hap_OK);
    Qzl_Happening h;
    EXPECT_FALSE(se->bumpFlagQuery(se, FCOD_coupA, &h));
}
