// The display object and the display task.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <atomic>

#include "include/channel.h"
#include "platform/kernel.h"
#include "qzl/core/qzl_types.h"
#include "qzl/fpanel/fp2_table.h"
#include "src/common/observer.h"
#include "src/display/measwnd.h"
#include "src/display/popupmgr.h"

struct fp_Keyboard_Tag;
struct Is_IdStruct;

enum { CHA_OR_UPPER = 0, CHB_OR_LOWER = 1, NO_CH_UPPER_BOTTOM = 2, NO_CH_LOWER_BOTTOM = 3 };

// The items of a measurement window that can be stale; each is a bit number
// of the display's windowItemUpdates words.
enum WindowItemUpdates_t {
    TRIGGER_MODE_UPDATE = 0, MEAS_MODE_UPDATE = 1, LIMITS_UPDATE = 2, TRACE_LIMITS_UPDATE = 3,
    ANALOG_LIMITS_UPDATE = 4, FUNCTION_STRING_UPDATE = 5, FEED_STRING_UPDATE = 6, DUTY_CYCLE_UPDATE = 7,
    RANGE_HOLD_UPDATE = 8, OFFSET_UPDATE = 9, RELATIVE_UPDATE = 10, MEAS_HOLD_UPDATE = 11,
    NUMBER_OF_WINDOW_ITEM_UPDATES = 12
};
// The front panel's local or remote state as the display last showed it.
enum InstState_t { InstState_Local = 0, InstState_Remote = 1, InstState_MeasLocal = 2, InstState_MeasRemote = 3 };

// The screen layout: the format of the two front-panel windows and the
// channel each trace window shows.
enum windowFormat_t {
    SINGLE_NUMERIC = 0, ANALOG = 1, DUAL_NUMERIC = 2, TRACE = 3, DIGITAL = 4, CCDF_TABLE = 5, CCDF_TRACE = 6
};
// How the measurement windows share the screen.
enum displayFormat_t { WINDOWED = 0, EXPANDED = 1, FULL_SCR = 2 };
enum traceFeed_t { TRACE_FEED_CHA = 0, TRACE_FEED_CHB = 1, TRACE_FEED_CHC = 2, TRACE_FEED_CHD = 3 };
struct fp_windows {
    windowFormat_t windowFormat[2];
    traceFeed_t traceFeed[4];
    bool dontUpdateMeasurement = false;   // while set the measurement windows are not updated
    displayFormat_t displayFormat = WINDOWED;
    // The window the keys work on, the window each half shows in its
    // single-window formats, and whether the measurement windows are on
    // screen (not while a full screen hides them).
    window_t active_window = UPPER_WINDOW;
    window_t selectedMeas[2] = {UPPER_WINDOW, LOWER_WINDOW};
    bool measWindowsVisible = true;
    int16_t rootWindow = 0;   // the display tree's root window (a DsWindow tag), 0 before it is made
    // The fixed parts of the screen (display-tree tags, 0 before they are
    // made): the softkey column with its title and page footer, the channel
    // summary sharing the column (one text, or per channel a header and four
    // info lines), and the two status lines with the bus annunciators and
    // the condition texts, and the side panels beside them.
    DsWindow softkeysWindow = 0, menuTitleWindow = 0, menuFooterWindow = 0;
    Item menu_title = 0, menu_page = 0;
    // The title area's border and the older plain softkey labels: the
    // softkey column is built without them, so they stay 0 and what is asked
    // of them draws nothing.
    Item menuTitleBorder = 0;
    Item sky1 = 0, sky2 = 0, sky3 = 0, sky4 = 0;
    // Cleared by the menu engine's done callout once the softkeys are drawn.
    int16_t updateSofties = 0;
    DsWindow summaryWindow = 0;
    Item summaryText = 0;
    Item chanHeader[4] = {}, headerUnderline[4] = {};
    Item sensorName[4] = {}, offsetInfo[4] = {}, acqInfo[4] = {}, trigInfo[4] = {};
    DsWindow statusWindow = 0, statusWindowBottom = 0, statusWindowSideTop = 0, statusWindowSideBottom = 0;
    Item LCL_LED = 0, RMT_LED = 0, LSN_LED = 0, TLK_LED = 0, SRQ_LED = 0, ERR_LED = 0, RX_LED = 0, TX_LED = 0;
    Item statusCondText = 0, bottomStatusCondText = 0;
    // The front-panel edit in progress (undo.h): the variable, its on/off
    // companion (null for none) and its instance, and the value of each type
    // kept to undo a Cancel; the multiplier its watt value is shown in
    // (watt_multiplier.h) and the channel whose frequency is edited.
    const Is_IdStruct* currentAFIstate = nullptr;
    const Is_IdStruct* currentAFIstate_state = nullptr;
    uint16_t currentAFIndex = 0;
    double ist_float64 = 0;
    int32_t ist_int32 = 0;
    int16_t ist_int16 = 0;
    int16_t ist_int8 = 0;
    Qzl_GenericEnum ist_enum = 0;
    Qzl_Boolean ist_state = 0;
    int currentSuffix = 13;   // a watts_multiplier_t, FP_DEFAULT
    int currentChannel = 0;
};
extern fp_windows fpWindows;
// The trace feed of a measurement window: its half's, the upper for windows 0
// and 2, the lower for 1 and 3 (only the two halves' feeds are kept).
inline traceFeed_t windowTraceFeed(int window) {
    return fpWindows.traceFeed[window == UPPER_WINDOW || window == UPPER_BOTTOM_WINDOW ? 0 : 1];
}

// The first condition bit of each condition, shared by the display's status
// conditions and the window conditions; 999 marks the two end markers.
extern const uint16_t conditionMapping[32];

struct Display_Tag;
typedef struct Display_Tag DisplayInst_t;
enum backlight_mode_t { BACKLIGHT_ON = 0, BACKLIGHT_OFF = 1, BACKLIGHT_TIMED = 2 };
struct Display_Tag {
    // Set by a reset before it sends DISPLAY_RESET_HANDSHAKE_EVENT: from then
    // on task DISP drops its work until it has answered on resetSemaphore.
    std::atomic<bool> resetRequest;
    // Loads what the display shows from the instrument state (task FPAN,
    // once after display_create): display_initialise.
    void (*initialise)(DisplayInst_t* display);
    // The observer of the channels' and the calculation's subjects (its
    // aggregator is the display), attached by initialiseObserver.
    ObserverInst_t observer;
    void (*initialiseObserver)(DisplayInst_t* display);
    void (*setCondition)(DisplayInst_t* display, condition_t condition, int position);
    void (*clearCondition)(DisplayInst_t* display, condition_t condition, int position);
    // Asks task DISP to redraw one item of a window: sets its bit in
    // windowItemUpdates[window] (any task); DISP clears the bits it serves.
    void (*updateWindowItem)(DisplayInst_t* display, window_t window, WindowItemUpdates_t item);
    std::atomic<uint16_t> windowItemUpdates[4];
    std::atomic<const Is_IdStruct*> trigModeItemIST[4];
    // The trigger icons: a change pending for the state variable reqIstate,
    // and the short animation of a trigger (set by any task, run by DISP).
    void (*changeTriggerIcon)(DisplayInst_t* display, const Is_IdStruct* id);
    void (*animateTriggerIcon)(DisplayInst_t* display);
    std::atomic<const Is_IdStruct*> reqIstate;
    std::atomic<bool> changeIcon;
    std::atomic<bool> doAnimation;
    std::atomic<bool> animationDone;
    std::atomic<uint16_t> animationCtr;
    // The menus back to the initial menu.
    void (*clearMenuStack)(DisplayInst_t* display);
    // The menu engine's softkey press animation, hiding and showing (key 1 to 4).
    void (*animateKey)(int key);
    void (*removeKey)(int key);
    void (*restoreKey)(int key);
    InstState_t instDisp_state;   // task DISP only
    // The object each window slot shows, and the objects of every kind
    // (by window_t), made once with the display.
    MeasWndInst_t* meas_window[4];
    MeasWndInst_t* dummyWnd;
    MeasWndInst_t *numWnd[2], *anlgWnd[2], *dnumWnd[4], *traceWnd[2], *ccdfTabWnd[2];
    MeasWndInst_t *expWnd, *fullScrWnd;
    ScreenWndInst_t *measSelectWnd, *inputSettingsWnd, *gateWnd, *presetWnd, *traceSetupWnd;
    ScreenWndInst_t *fullTraceWnd, *tagsWnd, *gtcsWnd, *ccdfTableExpWnd, *ccdfTableFullWnd;
    ScreenWndInst_t *ccdfMarkerScreen, *ccdfFullScreen;
    // A trace or CCDF screen stands for the expanded or the full-screen window.
    bool zoomedTrace, fullTrace;
    uint8_t meas_func_window[4];
    fp_Keyboard_Tag* keyboard;
    uint8_t backlight_mode_override;
    bool key_pressed_this_min;
    uint8_t mins_since_key_pressed;
    backlight_mode_t (*backlightModeGet)(DisplayInst_t* display);
    void (*backlightModeSet)(DisplayInst_t* display, backlight_mode_t mode);
    int (*displayModeGet)(DisplayInst_t* display);
    void (*displayModeSet)(DisplayInst_t* display, int mode);
    void (*backlightUpdate)(DisplayInst_t* display);
    void (*displayModeUpdate)(DisplayInst_t* display);
    backlight_mode_t backlightMode;
    int displayMode;
    // What the front panel was last sent: the backlight lit, the LCD powered.
    bool backlight_is_on;
    bool display_is_on;
    bool backlight_switched;
    // One step of backlight brightness up or down.
    void (*backlightUp)(DisplayInst_t* display);
    void (*backlightDown)(DisplayInst_t* display);
    // The plain and the password-locked (secure) blank screen, and the
    // lock-out after too many wrong unlock passwords.
    bool blank_scr_activated;
    bool blank_scr_request;
    bool sec_blank_scr_activated;
    bool sec_blank_scr_request;
    bool sec_blank_timer_activated;
    bool sec_blank_at_init;   // the lock was restored at start-up
    // An entry that does not start with a digit, as the entry callout copies it.
    bool sec_blank_is_nondigit_passwd;
    char sec_blank_nondigit_passwd[16];
    DsWindow blankScreenWnd;
    DsWindow secBlankScreenWnd;
    bool (*backlightIsOn)(DisplayInst_t* display);
    bool (*backlightIntensitySet)(DisplayInst_t* display, uint8_t level);   // false when refused
    uint8_t (*backlightIntensityGet)(DisplayInst_t* display);
    uint8_t backlightIntensity;
    // The trace control's screen test, set over DIAGnostic:SCReen:TEST.
    bool enableTraceCtrlScreenTest;
    // The secure-blank password field is full: the keypad's digits stop.
    bool max_char_limit = false;
    // A text's width in pixels in a font: display_getStringExtent.
    DcUnits (*getStringExtent)(DisplayInst_t* display, FontId font, const char* text);
};

extern DisplayInst_t* display;
// Made once by task FPAN (it stores it in `display` and then calls the
// `initialise` slot): the slots filled, the display tree reset with every
// window of the screen in stacking order, the dummy window in all four
// slots, the fonts cached.  A display made again (tests) makes a new tree.
DisplayInst_t* display_create();
// The layout record from the instrument state, the backlight, the pop-up
// manager emptied, no trigger-icon change or animation pending.
void display_initialise(DisplayInst_t* display);
// The window objects of every kind, made once (the dummy in all four
// slots), and the screens over them.
void display_createMeasurementWindows(DisplayInst_t* display);
void display_createDataEntryWindows(DisplayInst_t* display);
// The objects of a display made more than once (tests) freed.
void display_deleteWindows(DisplayInst_t* display);
// The layout record loaded from the instrument state.
void fpWindows_initialise(fp_windows* windows);

// The objects connected into the slots (the display's meas_window), with
// the layout record's measWindowsVisible; the operations of the object in
// a slot; whether a slot holds a real object.
void DummyWndConnect(window_t w);
void NumWndConnect2(window_t w1, window_t w2);   // the numeric object of w1's half into slot w2
void DnumWndConnect(window_t w);
void DnumWndConnect2(window_t w1, window_t w2);
void ExpWndConnect(window_t w);
void FullScrWndConnect(window_t w);
void MeasWindowShow(window_t w, measWndScrType_t part);
void MeasWindowHide(window_t w, measWndScrType_t part);
void MeasWindowSetFocus(window_t w);
void MeasWindowGetFocus(window_t w);
void MeasWindowSetFocusToActiveWindow();
bool MeasWindowIsNotDummy(window_t w);
void MeasWindowShowIndicator(window_t w, measWndInd_t indicator);
void MeasWindowHideIndicator(window_t w, measWndInd_t indicator);
void MeasWindowUpdateIndicator(window_t w, measWndInd_t indicator, const char* text);
void MeasWindowShowUpdateIndicator(window_t w, measWndInd_t indicator, const char* text);
void MeasWindowAnimateIndicator(window_t w, measWndInd_t indicator);
void UpdateWindowItem(window_t w, WindowItemUpdates_t item);
bool SelectedMeasWindowIsActiveWindow(int half);

// The display formats (windowed, the active window expanded, full screen,
// a trace or CCDF screen in the place of an expanded or full-screen trace
// or CCDF window); other values do nothing.
void display_setDisplayFormat(displayFormat_t format);
// The format the screen now shows, for the display and for the state the
// format query answers from.
void display_noteDisplayFormat(displayFormat_t format);
// After a screen's own zoom step (a key or softkey action): the format the
// trace or CCDF screen shown in the windows' place stands for, expanded or
// full screen; nothing when none is shown.
void display_noteScreenFormat();
// A CCDF graph, the expanded CCDF table or a tags or gate screen is shown.
bool display_validdisplay();
// The display-format key: windowed, expanded (a trace or CCDF table window
// into its screen when its channel can fill it; an analogue window stays),
// full screen, and windowed again with the softkey menu of before.
void display_toggleDisplayFormat();
// A half's (0 upper, 1 lower) window format, its objects connected.
void display_setWindowFormat(int half, windowFormat_t format);
// The window the keys work on moved (its half's selection follows).
void display_setActiveWindow(window_t from, window_t to);
// A full screen hides the measurement windows.
bool display_measWindowsHidden();
// A window's items marked stale and the front panel's units and the
// window's resolution applied for its (new) measurement function.
void display_setWindowFunction(int window, int function);
// The function of the calculation window changed from the panel (its log
// error cleared in any case); true when it changed.
bool inputSelectRequest(function_t function, window_t window);
// The shown window after (KEY_DOWN_ARROW) or before (KEY_UP_ARROW) `current`,
// wrapping; a window not shown gives the first or the last.
window_t display_getNextMeasWindow(window_t current, int key);
// The arrow keys' move of the active window to the next shown one (as
// display_getNextMeasWindow), the front panel redrawn, and the analogue
// maximum's entry suffix following the new window's units.
void display_moveWindowHighlight(Fp2_Handle fp, int direction);
// A window whose calculation went off taken out of view: the next one is
// active, its half shows the other window.
void display_hideMeasurement(window_t window);
// A half's trace feed changed: the trace shown, its conditions, and the
// formats the new channel cannot fill left.
void display_traceFeedChangeRequest(window_t window);
// The sensor and zero/cal conditions of the channels feeding a calculation
// or trace window refreshed.
void display_verifyWindowConditions(window_tag* window, conditionDataType_t type);
// A channel's sensor condition (set without a sensor), and with the
// calibrator's reminder on its zero/cal condition (cleared once zeroed and
// calibrated).
void UpdateSensorCalDisplay(const Channel* channel, channel_t ch);
// The measurement layer's objects the display observes and whose windows it
// marks: where the calculation is kept (its subject and windows) and the
// channels by channel_t (their subjects).  src/main hands them down at
// start-up, before the display process starts; until then the display sees
// neither (as before the calculation and the channels are made).
struct Calculate_Tag;
void display_setMeasurement(Calculate_Tag* const* calculation, Channel* const* channelTable);

// Task DISP (display_proc): the only task that redraws the measurement
// screens.  Other tasks send it event bits; it collects them every 100 ms.
void display_process();
extern TASK_ID display_process_pid;   // task DISP, 0 before it is started
constexpr uint32_t UPPER_WINDOW_MEAS_EVENT = 0x1;
constexpr uint32_t LOWER_WINDOW_MEAS_EVENT = 0x2;
constexpr uint32_t DISPLAY_START_EVENT = 0x4;
constexpr uint32_t FREQ_INFO_CHA_EVENT = 0x10;
constexpr uint32_t FREQ_INFO_CHB_EVENT = 0x20;
constexpr uint32_t UPPER_BOTTOM_WINDOW_MEAS_EVENT = 0x40;
constexpr uint32_t LOWER_BOTTOM_WINDOW_MEAS_EVENT = 0x80;
// The reset's request to task DISP (with resetRequest set); DISP discards its
// pending work and gives resetSemaphore.
constexpr uint32_t DISPLAY_RESET_HANDSHAKE_EVENT = 0x100;
constexpr uint32_t TRACE_CHA_EVENT = 0x200;
constexpr uint32_t TRACE_CHB_EVENT = 0x400;
constexpr uint32_t GATE_MEAS_CHA_EVENT = 0x800;
constexpr uint32_t GATE_MEAS_CHB_EVENT = 0x1000;
constexpr uint32_t MENU_REFRESH_EVENT = 0x2000;
constexpr uint32_t BATTERY_UPDATE_EVENT = 0x4000;
constexpr uint32_t FREQ_INFO_CHC_EVENT = 0x10000;
constexpr uint32_t FREQ_INFO_CHD_EVENT = 0x20000;
constexpr uint32_t DISPLAY_EVENT_MASK = 0x37fff;   // the bits DISP collects
// The bits to task DISP (any task); nothing before DISP is started.
void display_sendSignal(uint32_t bits);
// One cycle's set, handled bit by bit in priority order.
void display_processEvents(uint32_t events);
// Channel A or B measures at the fast speed: DISP leaves the periodic drawing.
bool isMeterInFastMode();
// The display's operations on the window items and trigger icons (also
// its updateWindowItem, changeTriggerIcon and animateTriggerIcon slots).
void display_updateWindowItem(DisplayInst_t* display, window_t window, WindowItemUpdates_t item);
void display_changeTriggerIcon(DisplayInst_t* display, const Is_IdStruct* id);
void display_animateTriggerIcon(DisplayInst_t* display);
// While the menu engine's current menu is not the initial one, it is popped.
void display_clearMenuStack(DisplayInst_t* display);
// The sum of the advances of the text's characters in `font` (a code the
// font lacks counts as its default character, or 0 when it has none; 0 for a
// font that is not installed).
DcUnits display_getStringExtent(DisplayInst_t* display, FontId font, const char* text);
// The same through the display's slots, from any task: nothing without a
// display.
void DisplayChangeTriggerIcon(const Is_IdStruct* id);
void DisplayAnimateTriggerIcon();
void DisplayClearMenuStack();
// The display's observer (display_observer.cpp): attached to the sensor,
// gate and trace topics of the configured channels and to the calculation's
// results; its update, and its reactions to a sensor lost or connected (in
// the notifying task).
void display_initialiseObserver(DisplayInst_t* display);
void display_observerUpdate(ObserverInst_t* observer, Topic_t topic);
void display_onSensorDisconnect(DisplayInst_t* display, channel_t channel);
void display_onSensorConnect(DisplayInst_t* display, channel_t channel);
// Every front-panel key, first: counted for the timed backlight, the display
// lit again; true when the key only woke a dark display (it goes no further).
bool display_Keypress(DisplayInst_t* display);
// The lock as the NV store left it, restored once the display exists.
void display_initSecureBlank();
// The blank screens over the whole screen, shown and taken down (the secure
// one's take-down also closes any entry, forgets the stored password and
// records the lock off in NV); doing either twice changes nothing.
void display_activateBlankScreen();
void display_deactivateBlankScreen();
void display_activateSecureBlankScreen();
void display_deactivateSecureBlankScreen();
// The unlock lock-out started by display_secBlankStartLockout (secure_blank.h):
// true once SECURE_BLANK_LOCKOUT_SECONDS have passed since its start, and
// then its NV record is ended and the failed attempts are back at 0.
bool display_secBlankCheckDeactTimer();
constexpr int SECURE_BLANK_LOCKOUT_SECONDS = 2 * 60 * 60;
// The secure erase of all user data while the meter runs, with its pop-up
// and the progress in it, and at power-up, on the splash screen: the flash
// file system, the NV RAM and the secure-blank lock.  A failed step is
// reported (running) or logged (power-up) and the others still run; true
// when every step succeeded.
bool SecureEraseRequest();
bool SecureEraseBoot();
void SecureEraseProgressClbk(const char* text);
void SecureEraseBootProgressClbk(const char* text);
// Warm start: the window settings in force at power-down stay (the flag
// is the motherboard NV RAM's; offered only with the NV RAM present).
bool display_isWarmStartEnabled();
bool display_checkWarmStartConditions();
void display_warmStartToggle(Qzl_Boolean on);
// The windows' power-up functions, feeds and dual-numeric formats over the
// four channels, each window's math expression made from its function by
// the handler src/main hands down (mathExpressionForFunction, none before).
void display_initWindowCalcSettings2USBPowerUpStates();
// The windows measuring `function` packed into the display's
// meas_func_window (0xFF after the last); false when none does.
bool display_getAllMeasFuncWindows(function_t function);


// The conditions of a channel or window (`position`, 0 to 3; the display
// record is not used and may be null), from any task: a status condition's
// text on a status line (drawn by task DISP, one change a cycle), its SCPI
// error and status events; a pop-up for zeroing, calibration and the like;
// a window condition passed to the measurement windows.  A channel outside
// 0 to 3, or one a condition's pop-up has no text for (channels C and D
// but for zeroing), is logged and ignored.
void display_setCondition(DisplayInst_t* display, condition_t condition, int position);
void display_clearCondition(DisplayInst_t* display, condition_t condition, int position);
// The same through the display's setCondition and clearCondition slots, as
// the measurement, the sensors, the battery and the handlers ask; without a
// display the entry points above directly.
void DisplaySetCondition(condition_t condition, int position);
void DisplayClearCondition(condition_t condition, int position);
// The window conditions (a channel's missing sensor, zero or calibration, its
// limits) passed to all four measurement windows; task DISP applies the marks.
void display_setWindowCondition(condition_t condition, int channel);
void display_clearWindowCondition(condition_t condition, int channel);
// The identity of the USB sensor on channel C or D, as src/main's
// usbSensorIdentity slot gives it (it holds the channels' kinds).
struct UsbSensorIdentity {
    bool present = false;   // a sensor of a known series is connected
    std::string modelNumber, serialNumber, fwRevision;
};

// The battery's power-down notice (the backlight kept lit, the shut-down
// menu, its pop-up); the network restart's pop-up for 7 s; the removal of
// the top pop-up (a clear request into the pop-up manager's fifo,
// popupmgr.h, and POPUP_EVENT to DISP).
void ShutdownDispRequest();
void display_RestartNetworkPopup();
void restorePopUpArea();
// What the pop-ups ask of the front panel and the screens: whether a
// trace-scaling function is being edited (and whether it is a scale per
// division), which trace set-up screen is current, and whether window 0..3
// measures channel 0..3 alone; and the updates the pop-ups defer until the
// last one goes (a window's frequency indicator, the battery screen).
bool display_editingTraceScaling(bool* scalePerDivision);
enum TraceSetupScreen_t { NO_TRACE_SETUP_SCREEN = 0, SMALL_TRACE_SETUP_SCREEN = 1, ACQ_TRACE_SETUP_SCREEN = 2 };
// The screens live above the display: they hand in the question which of
// them is the current window (traceSetupScreenShown, none: neither).
TraceSetupScreen_t display_currentTraceSetupScreen();
bool display_windowShowsChannel(int window, int channel);

// The information pages (info_screens.cpp), made hidden with the display's
// objects and shown in the measurement windows' place by the menus: the
// version page, the USB sensors' page and the battery page with its charge
// indicator.  The battery page is refreshed by task DISP.
void display_createVersionInfo(DisplayInst_t* display);
void display_createUSBSensorVersionInfo();
void display_createBatteryStatus(DisplayInst_t* display);
void display_createBatteryIndicator();
void display_showVersionInfo();
void display_showUSBSensorVersionInfo();
void display_showVersionInfoDone();
void display_showBatteryStatus();
void display_showBatteryStatusDone();
void display_updateBatteryScreen();
// The four segments by the charge in percent (0 or above 100: as they
// were), then the indicator shown.
void display_updateBatteryIndicator(int charge);

// SYSTem:DISPlay:BMP? and the screen dumps: after a fifth of a second (the
// screen catches up with what was just asked) an empty block; the response
// writers send the image.
Qzl_Happening syst_disp_bmp_q(Qzl_Block* resp1data);

// While a full screen hides the measurement windows: the first open list,
// table editor, information page or settings screen closed (a preset window
// first) and, when it asks for it, the menu stack cleared.  The windows
// hidden behind a full screen (recorded as prePresetState's, 0 for none),
// and shown again in the windowed format (the record cleared).
void display_removeFullScreens();
void display_hideMeasurementWindows(DsWindow fullScreen = 0);
void display_restoreMeasurementWindows();
// The screens above the display the removal closes (src/main's
// closeListScreens slot).
enum ListScreens_t { CF_TABLE_SCREENS, FDO_TABLE_SCREENS, SAVE_RECALL_SCREENS, ERROR_LIST_SCREEN, SELF_TEST_SCREEN };
// A half's trace format left when its channel can no longer show a trace
// (never in dual numeric): the window-format command with single numeric.
void display_removeTraceWindow(int window);
// Every window's items and the panel's units applied for its function
// again, the active window last.
void refreshWindowFunctions();
