// The event dispatch of a channel task: the received events are taken one
// at a time in the channel's order, each handled and, where it completes a
// requester's handshake, completed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/utils/assert_error.h"

struct EventDispatch {
    uint32_t event;
    bool completes;   // ends the requester's handshake once handled
};

// `handle(event, &events)` handles one event (it may take further bits out
// of the set); `complete(event)` ends its handshake.  A bit that `order`
// does not list is a failed assertion reported for `source`.
template <size_t N, class Handle, class Complete>
void dispatchEvents(uint32_t events, const EventDispatch (&order)[N], const char* source, Handle handle,
                    Complete complete) {
    while (events != 0) {
        const EventDispatch* d = nullptr;
        for (const EventDispatch& entry : order)
            if (events & entry.event) {
                d = &entry;
                break;
            }
        if (d == nullptr) {
            handle_assert_error("0", source, __LINE__);
            return;
        }
        events &= ~d->event;
        handle(d->event, &events);
        if (d->completes) complete(d->event);
    }
}
