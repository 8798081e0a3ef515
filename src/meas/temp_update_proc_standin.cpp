// Stands in for the temperature task's pacing until that task is built: the
// caller waits for the task's next tick (or restart) event and goes on.
#include "include/channel.h"
#include "src/meas/temp_update_proc.h"

void wait_for_timer_or_death(ChannelAB*) {
    uint32_t got = 0;
    eventReceive(TEMP_UPDATE_EVENT | TEMP_RESTART_EVENT, EVENTS_WAIT_ANY, WAIT_FOREVER, &got);
}
