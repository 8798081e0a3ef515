// The sensor temperature task's pacing, as the table updates it drives use
// it.
#pragma once

class ChannelAB;

// Waits for the next tick of the temperature task of `channel` that the task
// may use; a restart request restarts the calling task instead of returning.
void wait_for_timer_or_death(ChannelAB* channel);
