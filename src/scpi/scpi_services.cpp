// The command handlers' record of the services above them.
#include "src/scpi/scpi_services.h"

ScpiServices scpi_services;
