// Driver of the front panel's processor: keys, knob, LEDs, beeper, LCD power
// and backlight, identity, self test and program download, over the serial
// channel "/tyCo/1".  One driver object exists; its receive task tFPanelDrv
// reads the processor's lines, hands replies to the operation waiting for
// them and key and knob events to the registered callback.  Every operation
// returns 0 when done, the processor's error status (1 to 31) after a
// refused request, FP_DRV_NO_REPLY when the processor did not answer in
// time and FP_DRV_INVALID_ARG for a list that is too long.
#pragma once

#include <cstdint>

constexpr int FP_DRV_OK = 0;
constexpr int FP_DRV_NO_REPLY = 0x100;
constexpr int FP_DRV_INVALID_ARG = 0x200;
constexpr int FP_DRV_RECOVERY_NEEDED = 0x400;
constexpr int FP_DRV_UPDATE_FAILED = 0x800;

enum FP_FUNC_CODES {
    FUNC_INIT = 128, FUNC_INITIALIZED, FUNC_PIC_FW_REV_QUERY, FUNC_PIC_FW_REV, FUNC_POWER_ON_KEY_QUERY,
    FUNC_POWER_ON_KEY, FUNC_ALL_KEYS_ENABLED, FUNC_ALL_KEYS_DISABLED, FUNC_KEY_ENABLE, FUNC_KEY_DISABLE,
    FUNC_KEY_REPEAT_RATE, FUNC_REPEAT_DELAY, FUNC_KEY_REPEAT_ENABLE, FUNC_KEY_REPEAT_DISABLE,
    FUNC_KEY_CLICK_ENABLE, FUNC_KEY_CLICK_DISABLE, FUNC_BEEPER, FUNC_RPG_GATING_PERIOD, FUNC_RPG_ENABLE,
    FUNC_RPG_DISABLE, FUNC_RPG_SWITCH_ENABLE, FUNC_RPG_SWITCH_DISABLE, FUNC_RPG_SWITCH, FUNC_LED_ON,
    FUNC_LED_OFF, FUNC_DISPLAY_DTY_CYC, FUNC_THERMISTOR_QUERY, FUNC_THERMISTOR, FUNC_LVDS_ENABLE,
    FUNC_LVDS_DISABLE, FUNC_LCD_VCC_ON, FUNC_LCD_VCC_OFF, FUNC_SELF_TEST_QUERY, FUNC_SELF_TEST,
    FUNC_ERROR_STATUS_QUERY, FUNC_ERROR_STATUS, FUNC_FW_DOWNLOAD, FUNC_KEY_CODE, FUNC_KEY_CODE_REPEAT,
    FUNC_CW_RPG, FUNC_CCW_RPG, FUNC_BACKLIGHT_ON, FUNC_BACKLIGHT_OFF, FUNC_DUTY_CYCLE_SCALE, FUNC_TUNE,
    FUNC_CTRL_ENABLE, FUNC_CTRL_DISABLE, FUNC_ID_QUERY, FUNC_ID, FUNC_SERIAL_NUMBER,
    FUNC_ONTIME_CLEAR = 207, FUNC_ONTIME_QUERY, FUNC_ONTIME, FUNC_MEM_ER_QUERY, FUNC_MEM_ER, FUNC_MAX_FUNCTION
};
enum FP_DIAG_FUNC_CODES {
    FUNC_DIAG_AVERAGING = 200, FUNC_DIAG_TEMPERATURE_QUERY, FUNC_DIAG_TEMPERATURE, FUNC_DIAG_MAX_FUNCTION
};

enum FP_DRV_KEY_CODES {
    KEY_LOCAL = 65, KEY_TOGGLE, KEY_ZOOM, KEY_HARDKEY_1, KEY_HARDKEY_2, KEY_HARDKEY_3, KEY_HARDKEY_4,
    KEY_HARDKEY_5, KEY_SOFTKEY_1, KEY_SOFTKEY_2, KEY_SOFTKEY_3, KEY_SOFTKEY_4, KEY_SOFTKEY_5, KEY_SOFTKEY_6,
    KEY_FREQUENCY, KEY_CALIBRATE, KEY_NUMERIC_7, KEY_NUMERIC_8, KEY_NUMERIC_9, KEY_NUMERIC_5, KEY_NUMERIC_4,
    KEY_NUMERIC_6, KEY_NUMERIC_1, KEY_NUMERIC_2, KEY_NUMERIC_3, KEY_NUMERIC_PM, KEY_NUMERIC_0, KEY_NUMERIC_DP,
    KEY_UP_ARROW, KEY_LEFT_ARROW, KEY_DONE, KEY_RIGHT_ARROW, KEY_DOWN_ARROW, KEY_PRESET,
    KEY_NO_KEY = 127, KEY_RPG = 128
};

// Beeper tones in semitones from C of octave 0 to C of octave 5.
enum TONE_ID { TONE_C_OCTAVE_0 = 0, TONE_A_OCTAVE_3 = 45, TONE_C_OCTAVE_5 = 60, NUMBER_OF_TONES = 61 };

enum FP_DRV_UPD_TYPE { UPDATE_NORMAL = 0, UPDATE_RECOVERY = 1 };

struct FP_DRV_SELF_TEST_INFO {
    uint32_t flashChecksum;
    float supplyVoltage;
    float adRefVoltage;
    struct {
        uint32_t pass;
        char matrix[16];
    } keypadMatrix;
    uint32_t keypadIntLogic;
    uint32_t lvdsGP0;
};

struct FP_DRV_ON_TIME_INFO {
    int16_t days;
    uint8_t hours;
    uint8_t minutes;
};

struct FP_DRV_ID_INFO {
    char assyName[5];
    char partNumber[12];
    char serialNumber[12];
    char fwRevision[5];
};

struct FPANEL_DRV_RECV_LOG {
    int16_t funcErr;
    int16_t fmtErr;
    int16_t discard;
};

using fpanelDrv_keyRPGEventClbk = void (*)(int event, int value);

struct FPanelDrvPrivate_Tag;
typedef struct FPanelDrvPrivate_Tag FPANEL_DRV_PRIVATE;

typedef struct FPanelDrvInst_Tag FPanelDrvInst_t;
struct FPanelDrvInst_Tag {
    FPANEL_DRV_PRIVATE* priv;
    void (*initialise)(FPanelDrvInst_t* drv, fpanelDrv_keyRPGEventClbk clbk, int priority);
    void (*registerKeyRPGClbk)(FPanelDrvInst_t* drv, fpanelDrv_keyRPGEventClbk clbk);
    int (*init)(FPanelDrvInst_t* drv);
    // The revision text, cut to fit `size` bytes with its terminator.
    int (*firmwareRevision)(FPanelDrvInst_t* drv, char* revision, int size);
    int (*powerOnKey)(FPanelDrvInst_t* drv, uint8_t* key);
    int (*enableAllKeys)(FPanelDrvInst_t* drv);
    int (*disableAllKeys)(FPanelDrvInst_t* drv);
    int (*enableKey)(FPanelDrvInst_t* drv, const uint8_t* keys, int count);
    int (*disableKey)(FPanelDrvInst_t* drv, const uint8_t* keys, int count);
    int (*keyRepeatRate)(FPanelDrvInst_t* drv, uint16_t ms);
    int (*keyRepeatDelay)(FPanelDrvInst_t* drv, uint16_t ms);
    int (*enableKeyRepeat)(FPanelDrvInst_t* drv, const uint8_t* keys, int count);
    int (*disableKeyRepeat)(FPanelDrvInst_t* drv, const uint8_t* keys, int count);
    int (*enableKeyClicks)(FPanelDrvInst_t* drv);
    int (*disableKeyClicks)(FPanelDrvInst_t* drv);
    int (*soundBeeper)(FPanelDrvInst_t* drv, uint16_t toneID, uint16_t ms);
    int (*rpgGateTime)(FPanelDrvInst_t* drv, uint16_t ms);
    int (*enableRpg)(FPanelDrvInst_t* drv);
    int (*disableRpg)(FPanelDrvInst_t* drv);
    int (*enableRpgSwitch)(FPanelDrvInst_t* drv);
    int (*disableRpgSwitch)(FPanelDrvInst_t* drv);
    int (*ledOn)(FPanelDrvInst_t* drv, const uint8_t* leds, int count);
    int (*ledOff)(FPanelDrvInst_t* drv, const uint8_t* leds, int count);
    int (*displayDutyCycle)(FPanelDrvInst_t* drv, uint8_t percent);
    int (*displayThermVoltage)(FPanelDrvInst_t* drv, float* volts);
    int (*enableLvds)(FPanelDrvInst_t* drv);
    int (*disableLvds)(FPanelDrvInst_t* drv);
    int (*lcdVccOn)(FPanelDrvInst_t* drv);
    int (*lcdVccOff)(FPanelDrvInst_t* drv);
    int (*selfTest)(FPanelDrvInst_t* drv, FP_DRV_SELF_TEST_INFO* info);
    int (*errorStatus)(FPanelDrvInst_t* drv, uint8_t* status);
    int (*fwUpdate)(FPanelDrvInst_t* drv, uint8_t* image, int length, FP_DRV_UPD_TYPE type);
    int (*fwUpdateFromFile)(FPanelDrvInst_t* drv, const char* fileName, FP_DRV_UPD_TYPE type);
    int (*backlightOn)(FPanelDrvInst_t* drv);
    int (*backlightOff)(FPanelDrvInst_t* drv);
    int (*dutyCycleScale)(FPanelDrvInst_t* drv, uint8_t percent);
    int (*clearOnTime)(FPanelDrvInst_t* drv);
    int (*onTime)(FPanelDrvInst_t* drv, FP_DRV_ON_TIME_INFO* info);
    int (*readInfo)(FPanelDrvInst_t* drv, FP_DRV_ID_INFO* info);
    int (*setSerialNumber)(FPanelDrvInst_t* drv, const char* serial);
    int (*secureErase)(FPanelDrvInst_t* drv, uint8_t* erased);
    int (*diagAveraging)(FPanelDrvInst_t* drv, uint8_t count);
    int (*diagTemperature)(FPanelDrvInst_t* drv, float* celsius);
};

extern const FPanelDrvInst_t rom_fpanelDrv;

// The one driver object: created on the first call, null when memory ran out.
FPanelDrvInst_t* fpanelDrv_create();
void fpanelDrv_delete();
// The receive counters (for diagnostics and tests).
FPANEL_DRV_RECV_LOG fpanelDrv_recvLog(FPanelDrvInst_t* drv);

// Checks an Intel HEX (INHX8M) image in place and turns each record's
// carriage return into a line feed; 0 when valid.
int fpanelDrv_validateImage(uint8_t* image, int length);
