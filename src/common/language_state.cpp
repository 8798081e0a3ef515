#include "src/common/language_state.h"
#include "src/common/status_65x.h"

int32_t currentLang = 0;
void (*status65xReporter)(status_65x_t event) = nullptr;
int32_t Channel_Mode_65x = 0;

namespace {
int32_t configuredChannelMode = 2;   // read by start-up only, after the option is set
}  // namespace

int32_t language_configuredChannelMode() { return configuredChannelMode; }
void language_configureSingleChannel(bool single) { configuredChannelMode = single ? 1 : 2; }
bool F651_OK = false, F652_OK = false, F653_OK = false;
volatile int16_t parser_exit = 0;
volatile uint8_t stat_languageSwitch = 0;
volatile int32_t stat_scpi_init = 1;
volatile uint8_t statLang = 0;
int32_t lastLang = 0;
int32_t SoftKeyEntered = 0;
uint8_t statDiagMode = 0, statDiag = 0, statDiagMode1 = 0;
volatile Qzl_Boolean FNotScpiString = 0;
volatile Qzl_Int32 FNotScpiCMDSend = 0;
volatile Qzl_Int32 Gpib_Init = 0;
volatile Qzl_Boolean stat_65xInit = 0;
volatile Qzl_Int32 stat_65xParseComplete = 0;
volatile Qzl_Boolean stat_enter65xParser = 0;
volatile uint8_t stat_ti9914_ints_off = 0;
volatile Qzl_Int32 Flcl_to_rmt = 0;
volatile uint8_t state_zeroing = 0;
Qv651Language* qv651 = nullptr;

void qv651_zeroing_clear() { state_zeroing = 0; }
