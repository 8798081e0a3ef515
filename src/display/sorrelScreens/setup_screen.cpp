/*
 * Carries out the steps set-up screens share: showing and hiding their window, starting an edit
 * through the front panel's engine, and explaining a refused choice. Showing and hiding take the
 * screens lock themselves, and the life-cycle methods hold it around them, so the same task takes
 * it more than once. `opened` is what keeps a later show from opening the screen again.
 */
#include "src/display/sorrelScreens/setup_screen.h"

#include "sorrel/display/display_driver.h"
#include "sorrel/display/display_globals.h"
#include "sorrel/display/form_key_handler.h"
#include "sorrel/display/screens_lock.h"
#include "sorrel/display/textual_obj_display.h"
#include "src/display/panel_hold.h"
#include "src/display/popupmgr.h"
#include "src/display/display.h"
#include "src/display/undo.h"
#include "src/qzl/qzl_manager.h"

namespace {

// The conflict pop-up's wait: 50 steps of 100 ms.
constexpr int kConflictSteps = 50;
constexpr uint32_t kConflictStepMs = 100;

constexpr PenId kUsableText = PEN_BLACK, kUnusableText = PEN_GREY;
constexpr PenId kUsableBack = PEN_WHITE, kUnusableBack = PEN_LIGHT_GREY;

}  // namespace

SetupScreen::~SetupScreen() { leaveCoupling(); }

void SetupScreen::bindHandles() {
    if (qzlManager != nullptr) setQzlHandles(qzlManager->getQzlHandles());
}

bool SetupScreen::isCurrent() const { return isCurrentWindow(this); }

// Leaves `opened` alone; showOpenedOnce() maintains it.
void SetupScreen::showOn(bool openIt) {
    ScreensLock held;
    if (openIt) open();
    widgetDisplay().show(m_parentWindow);
    widgetDisplay().raise(m_parentWindow);
    setFocus();
    draw();
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->setFocus();
}

void SetupScreen::hideOff(bool closeIt) {
    ScreensLock held;
    // The field must lose the focus before the pointer to it is cleared.
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->onLoseFocus();
    pCurrentFormDisplay = nullptr;
    pCurrentEnumPopup = nullptr;
    if (closeIt) close();
    else hide();
    widgetDisplay().hide(m_parentWindow);
}

void SetupScreen::showOpenedOnce(DsWindow w) {
    ScreensLock held;
    setParentWindow(w);
    showOn(!opened);
    opened = true;
}

void SetupScreen::hideLeftOpen() {
    ScreensLock held;
    hideOff(false);
}

bool SetupScreen::isCurrentLocked() const {
    ScreensLock held;
    return isCurrent();
}

void SetupScreen::showDrawnFirst(bool takeDefault) {
    ScreensLock held;
    if (!opened) open();
    opened = true;
    setFocus();
    draw();
    // The default is retaken before the focus is given, because hideOff() leaves no current field.
    if (takeDefault) setDefaultFormObject();
    if (CFormKeyHandler* f = pCurrentFormDisplay) f->setFocus();
    widgetDisplay().show(m_parentWindow);
    widgetDisplay().raise(m_parentWindow);
}

void SetupScreen::activateOn(Fp2_AFPtr af, std::initializer_list<int> subops) {
    static constexpr Fp2_SopcType useSopc{FP2_USE_SOPC};
    Fp2_AFHandle engine = ::afHandle;
    // Without an engine or a function nothing is activated.
    if (engine == nullptr || af == nullptr) return;
    const int* i = subops.begin();
    // The count precedes the indices: {3} passes 1, 3 and {2, 4} passes 2, 2, 4. Indices beyond
    // the second are not passed.
    switch (subops.size()) {
    case 0: engine->activate(engine, af, kScreenEditRoles, &fp2_useTables); break;
    case 1: engine->activate(engine, af, kScreenEditRoles, &useSopc, Qzl_Int32(1), Qzl_Int32(i[0])); break;
    default:
        engine->activate(engine, af, kScreenEditRoles, &useSopc, Qzl_Int32(2), Qzl_Int32(i[0]),
                           Qzl_Int32(i[1]));
        break;
    }
}

tSorrelEvent SetupScreen::numericEntry(const Is_IdStruct* saved, const Is_IdStruct* companion, uint16_t index,
                                       const Fp2_MenuData* termination, Fp2_AFPtr af,
                                       std::initializer_list<int> subops) {
    // Saved before the activation, so that Cancel finds the value from before the edit.
    display_saveCurrentIState(saved, companion, index);
    Fp2_MenuHandle menus = ::menuHandle;
    if (menus != nullptr && termination != nullptr) menus->menu(menus, termination);
    activateOn(af, subops);
    return 0;
}

void SetupScreen::conflictPopUp(const char* message) {
    requestPopUp(ATTENTION_TITLE, message);
    {
        // The lock is let go for this scope only, so other tasks can draw during the 50 * 100 ms
        // wait; it is held again before the area is restored.
        ScreensLockReleased waiting;
        display_noticeWait(kConflictSteps, kConflictStepMs);
    }
    restorePopUpArea();
}

void SetupScreen::setUsable(CTextualObjFormDisplay& field, CQzlBaseObj& object, bool usable) {
    object.setEnabled(usable);
    const PenId text = usable ? kUsableText : kUnusableText;
    field.label.setTextColor(text);
    field.value.setTextColor(text);
    field.setLoBackgroundPen(usable ? kUsableBack : kUnusableBack);
}
