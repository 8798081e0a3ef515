// The dorrit sensors' spline V2P engine, as far as the sensor record makes
// and binds it.
#pragma once

#include "include/meas_types.h"

struct sensor;

class dorritEngine {
public:
    dorritEngine();
    // Binds the engine to that channel's sensor record.
    void initialise(channel_t channel);

    struct sensor* sensor = nullptr;
};
