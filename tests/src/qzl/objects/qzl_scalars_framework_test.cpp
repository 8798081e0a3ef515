// The bound scalars on the real framework: texts read whole and written cut
// to the variable, the minimum raising the value, and the registry's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sorrel/basic/qzl_scalars.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/qzl/objects/framework_fixture.h"
#include "tests/sorrel/basic/recording_handles.h"
#include "tests/support/output_capture.h"

namespace {
TEST_F(SorrelFramework, FileNamesReadBackWholeAndWritesAreCut) {
    CQzlStringObj name;
    name.setQzlHandles(handles);
    name.setIstate(&IST_editFileName);
    const std::string full(24, 'n');
    name.write(full.c_str());
    EXPECT_EQ(name.get(), full);
    const std::string longer = std::string(20, 'a') + std::string(20, 'b');
    name.write(longer.c_str());
    EXPECT_EQ(name.get(), longer.substr(0, 24));
    char shortText[] = {'x', 'y', '\0', 'z'};  // nothing past the terminator is read
    name.write(shortText);
    EXPECT_STREQ(name.get(), "xy");

    RecordingHandles rec(is);
    name.setQzlHandles(&rec);
    const Se_Fcode fcode = FCOD_editFileName;
    name.setFcode(&fcode);
    name.set("abc.txt");
    name.set("abc.txt");  // every set sends one
    ASSERT_EQ(rec.requests.size(), 2u);
    EXPECT_EQ(rec.requests[0].value, "abc.txt");  // the count is the text's length
}

TEST_F(SorrelFramework, ScalarsMinimumAndBooleanWrite) {
    CQzlFloat64Obj f;
    f.setQzlHandles(handles);
    f.setIstate(&IST_sense_corr_gain2_mag);  // element 0 of it
    f.write(3.0);
    f.setMin(5.0);
    EXPECT_EQ(f.get(), 5.0);
    f.setMin(2.0);
    EXPECT_EQ(f.get(), 5.0);
    CQzlBooleanObj b;
    b.setQzlHandles(handles);
    b.setIstate(&IST_sense_corr_gain2_state);
    b.write(false);
    b.write(true);
    EXPECT_TRUE(b.get());
}

TEST_F(SorrelFramework, TheLastRegistrationIsLoggedAndSkipped) {
    OutputCapture out;
    SetV1PrintfLogThresholdLevel(logLevelWarning);
    // An object holds one registration however often it is bound: the
    // registry is filled by as many objects as it has slots.
    std::vector<std::unique_ptr<CQzlInt32Obj>> fillers(kCouplingSlots);
    CQzlInt32Obj late;
    CountingObserver o;
    o.watch(&late);
    for (auto& filler : fillers) {
        filler = std::make_unique<CQzlInt32Obj>();
        filler->setIstate(&IST_ist_channel);
    }
    late.setQzlHandles(handles);
    late.setIstate(&IST_ist_channel);  // the 1025th
    EXPECT_NE(out.log().find("coupling slots are taken"), std::string::npos);
    late.write(3);
    EXPECT_EQ(late.get(), 3);  // it still reads and writes
    EXPECT_EQ(o.updates, 0);   // but coupling does not reach it
    SetV1PrintfLogThresholdLevel(logLevelFatal);
}

}  // namespace
