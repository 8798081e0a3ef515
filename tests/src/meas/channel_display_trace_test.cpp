// The channel's display trace and trigger column as the display's task reads
// them while the channel's task writes them: each side under the channel's
// display-trace lock.  The reader here is a thread of its own that makes no
// kernel call, as task DISP beside a demoted channel task: without the lock
// ThreadSanitizer reports the two sides' accesses (the threaded tests run
// under it).
#include <atomic>
#include <thread>

#include "peak_channel_fixture.h"

namespace {

class DisplayTraceLockTest : public PeakChannelFixture {};

TEST_F(DisplayTraceLockTest, TheDisplayReadsTheTraceAndTriggerColumnWhileTheChannelWritesThem) {
    shape(4000, 100, 1000);
    a()->traceData.display_traceOn = 1;
    a()->traceData.start = 0;
    a()->traceData.period = kCapture * 1e-8;
    a()->trigData.trig_dspCaptureOffset = 0;
    a()->trigData.dsp_decimation_rate = 1;
    linearTrace(4000, 200);
    captureAndMeasure();

    std::atomic<bool> writing{true};
    std::thread display([&] {
        int32_t shown[DISPLAY_TRACE_POINTS];
        while (writing.load()) {
            a()->copyDisplayTrace(shown, DISPLAY_TRACE_POINTS);
            (void)a()->displayTriggerPixel();
        }
    });
    inTask([&] {
        for (int k = 0; k < 20; ++k) {
            a()->channel_setupTraceParams(k, 0);
            a()->channel_fetchDisplayTrace();
        }
    });
    writing.store(false);
    display.join();
    EXPECT_NE(a()->displayTraceTag, 0u);   // a trace was fetched
}

}  // namespace
