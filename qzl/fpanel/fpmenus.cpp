// The softkey-menu module: the menu stack, the row of keys shown from its
// top, the label records the label chains fill and the callouts that draw
// them.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "qzl/fpanel/fp2_internal.h"

namespace {

Qzl_Int32 getRev(Fp2_MenuHandle) { return FP2_ENGINE_REV; }

Fp2_AFHandle afOf(Fp2_MenuHandle m) { return m->fp2Handle == nullptr ? nullptr : m->fp2Handle->afHandle; }

// The menu module whose locks this thread holds through a Locked (each task
// is a thread of its own).  A menu update holds them while the label chains
// run, and every label operation a chain calls would take both again; a
// Locked or OwnLocked nested inside one on the same module takes nothing.
struct HeldLocks {
    Fp2_MenuHandle m;
    Fp2_AFHandle af;
};
thread_local HeldLocks heldHere{nullptr, nullptr};

// The engine's lock order: the active-function module's lock before this
// module's.  FPAN's entry holds that one when its discipline shows or
// removes its terminator-key menu here, so an operation that runs chains or
// callouts, or calls into the active-function module, under this module's
// lock takes that one first.
struct Locked {
    explicit Locked(Fp2_MenuHandle m) : m(m), af(afOf(m)), outer(heldHere) {
        nested = outer.m == m && outer.af == af;
        if (nested) return;
        if (af != nullptr) af->lockHandle(af);
        os_lockSemaphore(m->lock);
        heldHere = {m, af};
    }
    ~Locked() {
        if (nested) return;
        heldHere = outer;
        os_unlockSemaphore(m->lock);
        if (af != nullptr) af->unlockHandle(af);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Fp2_MenuHandle m;
    Fp2_AFHandle af;
    HeldLocks outer;
    bool nested = false;
};
// A plain read or write of this module's own data: its lock alone, and
// nothing taken or called under it.
struct OwnLocked {
    explicit OwnLocked(Fp2_MenuHandle m) : m(m), nested(heldHere.m == m) {
        if (!nested) os_lockSemaphore(m->lock);
    }
    ~OwnLocked() {
        if (!nested) os_unlockSemaphore(m->lock);
    }
    OwnLocked(const OwnLocked&) = delete;
    OwnLocked& operator=(const OwnLocked&) = delete;
    Fp2_MenuHandle m;
    bool nested;
};

void changed(Fp2_MenuHandle m, Fp2_MenuChanges change) {
    if (m->menuChangedCallout != nullptr) m->menuChangedCallout(m, change, m->menuChangedCallParm);
}

void runChain(Fp2_MenuHandle m, Fp2_KeyActionPtr chain) {
    if (chain != nullptr && m->fp2Handle != nullptr) m->fp2Handle->retValKeyAction(m->fp2Handle, chain, m, nullptr);
}

void tellMenuChanged(Fp2_MenuHandle m) {
    if (m->fp2Handle != nullptr) m->fp2Handle->updateChanges(m->fp2Handle, FP2_MENU_CHANGE);
    m->menuChange = 1;
}

const Fp2_MenuData* top(Fp2_MenuHandle m) { return m->stack[0].menu; }

const Fp2_Softkey* keyAt(Fp2_MenuHandle m, Qzl_Int16 position) {
    const Fp2_MenuData& d = m->displayMenu;
    if (position < 0 || position >= d.numSoftKeys || d.softKeys == nullptr) return nullptr;
    Fp2_SoftkeyCell cell = d.softKeys[position];
    return cell == nullptr ? nullptr : *cell;
}

Fp2_KeyActionPtr chainOf(const Fp2_Softkey* k, Fp2_KeyExecuteTypes type) {
    if (k == nullptr || k->keyStyle < FP2_SKEY_LAB_PRES) return nullptr;
    if (type == FP2_KEY_PRESSED) return k->pressedAction;
    if (type == FP2_KEY_HELP) return k->keyStyle >= FP2_SKEY_LAB_PRES_HELP ? k->helpAction : nullptr;
    if (type == FP2_KEY_SELECTED) return k->keyStyle >= FP2_SKEY_LAB_PRES_HELP_SEL ? k->selectedAction : nullptr;
    return nullptr;
}

Fp2_KeyActionPtr labelOf(const Fp2_Softkey* k) {
    return k == nullptr || k->keyStyle < FP2_SKEY_LAB_PRES ? nullptr : k->labelAction;
}

// This system's menus have no cascade: the row shown is the top menu.
void buildDisplayMenu(Fp2_MenuHandle m) {
    const Fp2_MenuData* t = top(m);
    m->displayMenu = *t;
    if (m->displayMenu.numSoftKeys > m->maxNumSoftkeys) m->displayMenu.numSoftKeys = m->maxNumSoftkeys;
}

// Selectable: 1; not: 0; a failing test: its happening (negative).
int selectable(Fp2_MenuHandle m, Qzl_Int16 position, Qzl_Happening* hap) {
    const Fp2_Softkey* k = keyAt(m, position);
    if (k == nullptr) return 0;
    switch (k->keyStyle) {
        case FP2_SKEY_HEADER_ONLY: return 1;
        case FP2_SKEY_BLANK: return 0;
        case FP2_SKEY_LAB_PRES:
        case FP2_SKEY_LAB_PRES_HELP: return k->labelAction != nullptr;
        case FP2_SKEY_LAB_PRES_HELP_SEL: {
            if (k->isSelectAction == nullptr) return k->labelAction != nullptr;
            std::ptrdiff_t word = 0;
            Qzl_Happening h = m->fp2Handle == nullptr ? hap_keyIgnored
                                                      : m->fp2Handle->retValKeyAction(m->fp2Handle, k->isSelectAction, m, &word);
            if (h != hap_OK) {
                *hap = h;
                return 0;
            }
            return word != 0;
        }
        default: return 1;
    }
}

Qzl_Happening softkeyAction(Fp2_MenuHandle m, Qzl_Int16 position, Fp2_KeyExecuteTypes type);

Qzl_Happening selectFrom(Fp2_MenuHandle m, Qzl_Int16 start, int direction) {
    Qzl_Happening test = hap_OK;
    int found = -1;
    for (int p = start; p >= 0 && p < m->maxNumSoftkeys && found < 0; p += direction)
        if (selectable(m, static_cast<Qzl_Int16>(p), &test)) found = p;
    for (int p = start - direction; p >= 0 && p < m->maxNumSoftkeys && found < 0; p -= direction)
        if (selectable(m, static_cast<Qzl_Int16>(p), &test)) found = p;
    m->stack[0].selectedKey = static_cast<Qzl_Int16>(found);
    tellMenuChanged(m);
    if (found < 0) return test;
    Qzl_Happening chain = softkeyAction(m, static_cast<Qzl_Int16>(found), FP2_KEY_SELECTED);
    if (test != hap_OK) return test;
    return chain == hap_keyIgnored ? hap_OK : chain;
}

Qzl_Happening selectKey(Fp2_MenuHandle m, Qzl_Boolean relative, Qzl_Int16 start) {
    Locked l(m);
    Qzl_Int16 current = m->stack[0].selectedKey;
    int wanted = relative ? current + start : start;
    if (wanted < 0) wanted = 0;
    if (wanted > m->maxNumSoftkeys - 1) wanted = m->maxNumSoftkeys - 1;
    return selectFrom(m, static_cast<Qzl_Int16>(wanted), wanted < current ? -1 : 1);
}

void pushLocked(Fp2_MenuHandle m, const Fp2_MenuData* menu, bool tell);
const Fp2_MenuData* popLocked(Fp2_MenuHandle m, bool tell);

void pushLocked(Fp2_MenuHandle m, const Fp2_MenuData* menu, bool tell) {
    if (menu == nullptr) menu = m->initialMenu;
    const Fp2_MenuData* previous = top(m);
    if (menu != previous) runChain(m, previous->ntopAction);
    if (m->termKeyMenuActive) popLocked(m, true);
    for (int i = m->maxStackSize - 1; i > 0; --i) m->stack[i] = m->stack[i - 1];
    m->stack[0] = {menu, 0, 0, 0};
    buildDisplayMenu(m);
    selectFrom(m, 0, 1);
    tellMenuChanged(m);
    if (menu != previous) runChain(m, menu->topAction);
    if (tell) changed(m, FP2_MENU_PUSHED);
}

const Fp2_MenuData* popLocked(Fp2_MenuHandle m, bool tell) {
    const Fp2_MenuData* popped = top(m);
    if (m->maxStackSize > 1 && m->stack[1].menu != nullptr) {
        if (popped != m->stack[1].menu) runChain(m, popped->ntopAction);
        for (int i = 0; i < m->maxStackSize - 1; ++i) m->stack[i] = m->stack[i + 1];
        m->stack[m->maxStackSize - 1] = {nullptr, 0, 0, 0};
    } else {
        if (popped != m->initialMenu) runChain(m, popped->ntopAction);
        m->stack[0] = {m->initialMenu, 0, 0, 0};
    }
    buildDisplayMenu(m);
    selectFrom(m, m->stack[0].selectedKey < 0 ? 0 : m->stack[0].selectedKey, 1);
    tellMenuChanged(m);
    bool wasTermKey = m->termKeyMenuActive;
    m->termKeyMenuActive = 0;
    if (wasTermKey && tell) {
        Fp2_AFHandle af = m->fp2Handle == nullptr ? nullptr : m->fp2Handle->afHandle;
        if (af != nullptr) af->termKeyMenuRemoved(af);
        changed(m, FP2_TERMKEY_MENU_REMOVED);
    } else if (tell) {
        changed(m, FP2_MENU_POPPED);
    }
    if (top(m) != popped) runChain(m, top(m)->topAction);
    return popped;
}

void pushMenu(Fp2_MenuHandle m, const Fp2_MenuData* menu) {
    Locked l(m);
    pushLocked(m, menu, true);
}

void showMenu(Fp2_MenuHandle m, const Fp2_MenuData* menu) {
    Locked l(m);
    if (menu != top(m)) pushLocked(m, menu, true);
}

const Fp2_MenuData* popMenu(Fp2_MenuHandle m) {
    Locked l(m);
    return popLocked(m, true);
}

const Fp2_MenuData* getMenu(Fp2_MenuHandle m) {
    OwnLocked l(m);
    return top(m);
}

Qzl_Boolean isActiveMenu(Fp2_MenuHandle m, const Fp2_MenuData* menu) { return getMenu(m) == menu; }

void displayTermKeyMenu(Fp2_MenuHandle m, const Fp2_MenuData* menu) {
    Locked l(m);
    pushLocked(m, menu, false);
    m->termKeyMenuActive = 1;
    changed(m, FP2_TERMKEY_MENU_DISPLAYED);
}

void removeTermKeyMenu(Fp2_MenuHandle m) {
    Locked l(m);
    if (!m->termKeyMenuActive) return;
    m->termKeyMenuActive = 0;
    popLocked(m, false);
    changed(m, FP2_TERMKEY_MENU_REMOVED);
}

// The emptied stack leaves the initial menu on top: its top chain runs when
// another menu was on top, as any pop to it runs it (the chain that puts
// the channel summary in the softkeys' place).  The menus cleared away run
// no chain of theirs.
void clearMenuStack(Fp2_MenuHandle m) {
    Locked l(m);
    if (m->termKeyMenuActive) popLocked(m, true);
    const Fp2_MenuData* previous = top(m);
    for (int i = 0; i < m->maxStackSize; ++i) m->stack[i] = {nullptr, 0, 0, 0};
    m->stack[0].menu = m->initialMenu;
    popLocked(m, false);
    if (previous != m->initialMenu) runChain(m, m->initialMenu->topAction);
    changed(m, FP2_MENUS_CLEARED);
}

std::ptrdiff_t getMenuCargo(Fp2_MenuHandle, const Fp2_MenuData* menu) {
    return menu == nullptr || menu->cargo == nullptr ? 0 : *menu->cargo;
}
void setMenuCargo(Fp2_MenuHandle m, const Fp2_MenuData* menu, std::ptrdiff_t cargo) {
    OwnLocked l(m);
    if (menu != nullptr && menu->cargo != nullptr) *menu->cargo = cargo;
}

Fp2_KeyDisplayData& current(Fp2_MenuHandle m) { return m->keyData[m->currentSoftKeyNum]; }

// The current record, for a label operation that writes it: it is made anew
// at the next update.
Fp2_KeyDisplayData& written(Fp2_MenuHandle m) {
    Fp2_RecordSource& s = m->keySources[m->currentSoftKeyNum];
    s.chain = nullptr;
    s.value = 0;
    return current(m);
}

void append(Fp2_MenuHandle m, char* buffer, const char* text) {
    if (text == nullptr) return;
    std::size_t have = std::strlen(buffer), room = static_cast<std::size_t>(m->maxBufSize) - 1;
    if (have >= room) return;
    std::size_t n = std::strlen(text);
    if (n > room - have) n = room - have;
    std::memcpy(buffer + have, text, n);
    buffer[have + n] = '\0';
}

// n bytes from from to to.  Label pieces are a few bytes long: up to 16 are
// moved by fixed-size copies (two, overlapping) rather than a call.
void copyPiece(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0 && n < 4) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else if (n > 16) {
        std::memcpy(to, from, n);
    }
}

// Copies the format after the text already in the buffer, "%%" as "%" and
// "%s" as the value, cutting at the buffer's end.  The plain runs between
// marks are copied whole; the value is written in place by value(put), put
// taking a text and its length.
template <typename Value>
void insertFormat(Fp2_MenuHandle m, char* buffer, const char* format, const Value& value) {
    if (format == nullptr) return;
    std::size_t at = std::strlen(buffer);
    const std::size_t room = static_cast<std::size_t>(m->maxBufSize) - 1;
    auto put = [&](const char* text, std::size_t n) {
        n = std::min(n, room - at);
        copyPiece(buffer + at, text, n);
        at += n;
    };
    for (const char* p = format; *p != '\0' && at < room;) {
        const char* mark = std::strchr(p, '%');
        const std::size_t run = mark != nullptr ? static_cast<std::size_t>(mark - p) : std::strlen(p);
        put(p, run);
        p += run;
        if (*p == '\0') break;
        if (p[1] == 's') {
            value(put);
            p += 2;
        } else {
            put(p, 1);
            p += p[1] == '%' ? 2 : 1;
        }
    }
    buffer[at] = '\0';
}

void insertFormat(Fp2_MenuHandle m, char* buffer, const char* format, std::string_view value) {
    insertFormat(m, buffer, format, [value](auto& put) { put(value.data(), value.size()); });
}

void setStyle(Fp2_KeyDisplayData& k, Qzl_Int32 font, Qzl_Int32 color, Qzl_Int32 display) {
    k.font = font;
    k.color = color;
    k.display = display;
}

void labelKey(Fp2_MenuHandle m, const char* text, Qzl_Int32 specialness, Qzl_Int32 font, Qzl_Int32 color,
              Qzl_Int32 display) {
    Locked l(m);
    Fp2_KeyDisplayData& k = written(m);
    k.specialness = specialness;
    setStyle(k, font, color, display);
    append(m, k.buffer, text);
}

constexpr std::size_t valueBufferSize = 90;

// The texts one after the other in out (size bytes, size > 0), cut at its
// end as snprintf cuts; a null text adds nothing.  Returns the whole length.
std::size_t joinCut(char* out, std::size_t size, std::initializer_list<const char*> texts) {
    std::size_t at = 0, whole = 0;
    for (const char* t : texts) {
        if (t == nullptr) continue;
        const std::size_t n = std::strlen(t);
        whole += n;
        const std::size_t copied = std::min(n, size - 1 - at);
        std::memcpy(out + at, t, copied);
        at += copied;
    }
    out[at] = '\0';
    return whole;
}

void setBit(Qzl_Int32& word, Qzl_Int32 bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

void labelKeyAF(Fp2_MenuHandle m, const char* format, Qzl_Int32 font, Qzl_Int32 activeColor, Qzl_Int32 inactiveColor,
                Qzl_Int32 display, Fp2_AFPtr af, const Fp2_SopcType* sopc, ...) {
    Locked l(m);
    Fp2_AFHandle a = afOf(m);
    if (a == nullptr) return;
    char value[valueBufferSize] = "";
    Qzl_Happening hap = a->format(a, af, value, sizeof value, FP2_SOFTKEY_FORMAT, sopc);
    if (hap != hap_OK) {
        std::snprintf(value, sizeof value, "hap=%d", hap);
        a->reportHap(a, hap);
    }
    bool active = a->isAFActive(a, af, FP2_ROLE_ALL);
    Fp2_AFPtr stepAF = a->getAFStepSizeAFPtr(a, af);
    bool stepActive = stepAF != nullptr && a->isAFActive(a, stepAF, FP2_ROLE_ALL);
    Fp2_KeyDisplayData& k = written(m);
    setStyle(k, font, active ? activeColor : inactiveColor, display);
    setBit(k.specialness, FP2_SPECIAL_KEYPAD_AF, active);
    setBit(k.specialness, FP2_SPECIAL_STEP_AF, stepActive);
    insertFormat(m, k.buffer, format, std::string_view(value));
}

Mcat_Handle* catalogue(Fp2_MenuHandle m) { return m->fp2Handle == nullptr ? nullptr : m->fp2Handle->mcatHandle; }

const char* itemText(Mcat_Handle* mcat, const Fp2_EnumItem* item) {
    if (mcat == nullptr || item == nullptr || item->displayStr == nullptr) return "";
    return fp2_message(mcat, *item->displayStr);
}

void labelItem(Fp2_MenuHandle m, const char* format, const Fp2_EnumItem* item, Qzl_Int32 font, Qzl_Int32 normalColor,
               Qzl_Int32 currentColor, Qzl_Int32 display, Fp2_AFPtr af) {
    Fp2_AFHandle a = afOf(m);
    Qzl_GenericEnum value = a == nullptr ? 0 : a->getEnum(a, af, &fp2_useTables);
    bool isCurrent = item != nullptr && item->num == value;
    Fp2_KeyDisplayData& k = written(m);
    setStyle(k, font, isCurrent ? currentColor : normalColor, display);
    setBit(k.specialness, FP2_SPECIAL_CURRENT_CHOICE, isCurrent);
    char text[valueBufferSize] = "";
    const char* member = itemText(catalogue(m), item);
    if (isCurrent) {
        const Fp2_MenuInfo* info = m->menuInfo;
        if (joinCut(text, sizeof text, {info->memEnhanceOn, member, info->memEnhanceOff}) >= sizeof text)
            text[0] = '\0';
    } else {
        joinCut(text, sizeof text, {member});
    }
    if (format != nullptr)
        insertFormat(m, k.buffer, format, std::string_view(text));
    else
        append(m, k.buffer, text);
}

void labelKeyEnumOneOfN(Fp2_MenuHandle m, const char* format, const Fp2_EnumItem* item, Qzl_Int32 font,
                        Qzl_Int32 normalColor, Qzl_Int32 currentColor, Qzl_Int32 display, Fp2_AFPtr af,
                        const Fp2_SopcType*, ...) {
    Locked l(m);
    labelItem(m, format, item, font, normalColor, currentColor, display, af);
}

const Fp2_Enum* enumOf(Fp2_AFPtr af) {
    if (af == nullptr) return nullptr;
    if (af->afType == FP2_ENUM_AF) return fp2_enum(af)->fpEnum;
    if (af->afType == FP2_ENUM_AF_TERM) return fp2_enumTerm(af)->fpEnum;
    return nullptr;
}

Qzl_Happening labelKeyOneOfN(Fp2_MenuHandle m, const char* format, Qzl_GenericEnum value, Qzl_Int32 font,
                             Qzl_Int32 normalColor, Qzl_Int32 currentColor, Qzl_Int32 display, Fp2_AFPtr af,
                             const Fp2_SopcType*, ...) {
    Locked l(m);
    const Fp2_Enum* e = enumOf(af);
    if (e == nullptr) return hap_fail;
    for (int i = 0; i < e->count; ++i)
        if (e->enumItems[i]->num == value) {
            labelItem(m, format, e->enumItems[i], font, normalColor, currentColor, display, af);
            return hap_OK;
        }
    return hap_fail;
}

// The list of an underline label, written into the label as the format's
// value: the choices with the separator between them, the current one
// between the enhancement marks.  The list is cut as a list of
// valueBufferSize bytes: a separator that does not fit whole, or a choice
// (with its marks) that does not fit, adds nothing and ends it; a first
// choice longer than the whole list is cut to it.
class ItemList {
public:
    ItemList(Fp2_MenuHandle m, const Fp2_Enum* e, Qzl_GenericEnum value, const char* separator)
        : m_(m), e_(e), value_(value), separator_(separator == nullptr ? " " : separator) {}

    template <typename Put>
    void operator()(Put& put) const {
        std::size_t length = 0;
        const Fp2_MenuInfo* info = m_->menuInfo;
        Mcat_Handle* mcat = catalogue(m_);
        for (int i = 0; i < e_->count; ++i) {
            if (i > 0 && !addWhole(put, length, separator_)) break;
            const char* text = itemText(mcat, e_->enumItems[i]);
            const bool marked = e_->enumItems[i]->num == value_;
            if (!(marked ? addItem(put, length, {info->allEnhanceOn, text, info->allEnhanceOff})
                         : addItem(put, length, {text})))
                break;
        }
    }

private:
    static constexpr std::size_t most = valueBufferSize - 1;
    template <typename Put>
    static bool addWhole(Put& put, std::size_t& length, const char* piece) {
        const std::size_t n = std::strlen(piece);
        if (length + n > most) return false;
        put(piece, n);
        length += n;
        return true;
    }
    // An item's pieces one after the other, cut together at the list's size.
    template <typename Put, std::size_t N>
    static bool addItem(Put& put, std::size_t& length, const char* const (&pieces)[N]) {
        std::size_t lengths[N], whole = 0;
        for (std::size_t i = 0; i < N; ++i) whole += lengths[i] = pieces[i] == nullptr ? 0 : std::strlen(pieces[i]);
        std::size_t left = std::min(whole, most);
        if (length + left > most) return false;
        length += left;
        for (std::size_t i = 0; i < N && left > 0; ++i) {
            const std::size_t n = std::min(lengths[i], left);
            put(pieces[i], n);
            left -= n;
        }
        return true;
    }
    Fp2_MenuHandle m_;
    const Fp2_Enum* e_;
    Qzl_GenericEnum value_;
    const char* separator_;
};

void labelKeyUnderline(Fp2_MenuHandle m, const char* format, const char* separator, Qzl_Int32 font, Qzl_Int32 color,
                       Qzl_Int32 display, Fp2_AFPtr af, const Fp2_SopcType*, ...) {
    Locked l(m);
    const Fp2_Enum* e = enumOf(af);
    Fp2_AFHandle a = afOf(m);
    Fp2_KeyDisplayData& k = written(m);
    setStyle(k, font, color, display);
    if (e == nullptr || a == nullptr) {
        insertFormat(m, k.buffer, format, std::string_view());
        return;
    }
    const Qzl_GenericEnum value = a->getEnum(a, af, &fp2_useTables);
    m->keySources[m->currentSoftKeyNum].value = value;
    insertFormat(m, k.buffer, format, ItemList(m, e, value, separator));
}

// Writes "%d" as the page number, then as the page count; "?format?"
// without a format.
void labelKeyMofN(Fp2_MenuHandle m, const char* format, Qzl_Int32 font, Qzl_Int32 color, Qzl_Int32 display) {
    Locked l(m);
    Fp2_KeyDisplayData& k = written(m);
    setStyle(k, font, color, display);
    if (format == nullptr) {
        append(m, k.buffer, "?format?");
        return;
    }
    int available = m->maxNumSoftkeys;
    int numbers[2] = {m->stack[0].startKey / available + 1, (top(m)->numSoftKeys + available - 1) / available};
    char text[valueBufferSize];
    std::size_t at = 0;
    int used = 0;
    for (const char* p = format; *p != '\0' && at + 1 < sizeof text; ++p) {
        if (p[0] == '%' && p[1] == 'd' && used < 2) {
            int n = std::snprintf(text + at, sizeof text - at, "%d", numbers[used++]);
            at = n < 0 ? at : std::min(sizeof text - 1, at + static_cast<std::size_t>(n));
            ++p;
        } else {
            text[at++] = *p;
        }
    }
    text[at] = '\0';
    append(m, k.buffer, text);
}

Qzl_Int32 getSpecialness(Fp2_MenuHandle m) {
    OwnLocked l(m);
    return current(m).specialness;
}
void setSpecialness(Fp2_MenuHandle m, Qzl_Int32 s) {
    OwnLocked l(m);
    written(m).specialness = s;
}

void clearRecord(Fp2_KeyDisplayData& k) {
    k.display = k.font = k.color = k.specialness = 0;
    k.buffer[0] = '\0';
}

bool sameRecord(const Fp2_KeyDisplayData& a, const Fp2_KeyDisplayData& b) {
    return a.display == b.display && a.font == b.font && a.color == b.color && a.specialness == b.specialness &&
           std::strcmp(a.buffer, b.buffer) == 0;
}

// The record as it stands becomes the one the new record is compared with:
// the two swap buffers (each maxBufSize bytes) rather than copy one.
void keepCopy(Fp2_MenuHandle m, Fp2_KeyDisplayData& k) {
    char* spare = m->optimData.buffer;
    m->optimData = k;
    k.buffer = spare;
}

void drawRecord(Fp2_MenuHandle m, Qzl_Int16 p, const Fp2_KeyDisplayData& k) {
    if (m->keyDisplayCallout != nullptr)
        m->keyDisplayCallout(p, k.specialness, k.font, k.color, k.display, k.buffer, m->keyDisplayCallParm);
}

void drawKey(Fp2_MenuHandle m, Qzl_Int16 p) { drawRecord(m, p, m->keyData[p]); }

void drawTitle(Fp2_MenuHandle m, bool changedFlag) {
    const Fp2_KeyDisplayData& t = m->keyData[m->maxNumSoftkeys];
    if (m->menuTitleCallout != nullptr) m->menuTitleCallout(t.buffer, changedFlag, m->menuTitleCallParm);
    if (m->menuTitle2Callout != nullptr)
        m->menuTitle2Callout(changedFlag, t.specialness, t.font, t.color, t.display, t.buffer, m->menuTitle2CallParm);
}

// One update's constants: the catalogue every record is built from and its
// language as the update began.
struct Update {
    Update(Fp2_MenuHandle m, Qzl_Boolean optimise)
        : m(m), mcat(catalogue(m)),
          language(mcat == nullptr ? 0 : mcat->currentLanguage), optimise(optimise) {}
    Fp2_MenuHandle m;
    const Mcat_Handle* mcat;
    Qzl_UInt8 language;
    Qzl_Boolean optimise;
};

// A label chain with the branches at its head taken: their conditions are
// evaluated at every update, and what follows decides whether the record
// can be kept.
inline Fp2_KeyActionPtr labelChain(Fp2_MenuHandle m, Fp2_KeyActionPtr chain) {
    return chain == nullptr || chain->actionType != FP2_KEY_BRANCH || m->fp2Handle == nullptr
               ? chain
               : fp2_takeBranches(m->fp2Handle, chain, m);
}

// Record r as chain built it, in this language (and for an underline
// label, from this value of its setting).
bool builtBy(const Update& u, Qzl_Int16 r, Fp2_KeyActionPtr chain, Qzl_GenericEnum value) {
    const Fp2_RecordSource& s = u.m->keySources[r];
    return s.chain == chain && chain != nullptr && s.mcat == u.mcat && s.language == u.language && s.value == value;
}

// Record r (the current one) made anew by chain.  It is kept for the next
// update when the chain reads nothing, or is an underline label (its
// source then holds the value the label read), and the language stayed as
// it was while it ran.
void build(const Update& u, Qzl_Int16 r, Fp2_KeyActionPtr chain, bool underline) {
    Fp2_MenuHandle m = u.m;
    clearRecord(m->keyData[r]);
    m->keySources[r].value = 0;
    runChain(m, chain);
    const bool keep = u.mcat != nullptr && u.mcat->currentLanguage == u.language &&
                      (underline || fp2_constantLabel(chain));
    Fp2_RecordSource& s = m->keySources[r];
    s = {keep ? chain : nullptr, u.mcat, u.language, s.value};
}

void updateTitle(const Update& u) {
    Fp2_MenuHandle m = u.m;
    const Qzl_Int16 r = m->maxNumSoftkeys;
    m->currentSoftKeyNum = r;
    const Fp2_KeyActionPtr chain = labelChain(m, m->displayMenu.titleAction);
    if (builtBy(u, r, chain, 0)) {
        drawTitle(m, m->menuChange);
        return;
    }
    keepCopy(m, m->keyData[r]);
    build(u, r, chain, false);
    drawTitle(m, m->menuChange || !sameRecord(m->keyData[r], m->optimData));
}

// Key p's record made anew by its label chain, or kept as it is, and drawn
// unless optimise finds it as it was.  An underline label's setting is read
// here, the read its label makes; only when its value changed does the
// label, made anew, read it again.
void updateKey(const Update& u, Qzl_Int16 p) {
    Fp2_MenuHandle m = u.m;
    m->currentSoftKeyNum = p;
    const Fp2_KeyActionPtr chain = labelChain(m, labelOf(keyAt(m, p)));
    Fp2_KeyDisplayData& k = m->keyData[p];
    const bool selected = p == m->stack[0].selectedKey;
    Fp2_AFPtr setting = fp2_underlineSetting(chain);
    if (enumOf(setting) == nullptr) setting = nullptr;   // no choices: the label reads nothing
    const Fp2_AFHandle a = setting == nullptr ? nullptr : afOf(m);
    const bool underline = a != nullptr;
    const Qzl_GenericEnum value = underline ? a->getEnum(a, setting, &fp2_useTables) : 0;
    if ((setting == nullptr || underline) && builtBy(u, p, chain, value)) {
        // A plain or underline label's specialness is its selection alone:
        // a held key's mark goes as when the record is made anew.
        const Qzl_Int32 before = k.specialness;
        k.specialness = selected ? FP2_SPECIAL_SELECTED : 0;
        if (!u.optimise || k.specialness != before) drawRecord(m, p, k);
        return;
    }
    if (u.optimise) keepCopy(m, k);
    if (chain != nullptr) {
        build(u, p, chain, underline);
    } else {
        clearRecord(k);
        m->keySources[p].chain = nullptr;
    }
    setBit(k.specialness, FP2_SPECIAL_SELECTED, selected);
    if (u.optimise && sameRecord(k, m->optimData)) return;
    drawRecord(m, p, k);
}

// The positions from the first past the menu's keys to the last: their
// records emptied and drawn, unless optimise finds them empty already.  No
// chain runs for them, so one loop does it all.
void updateEmpty(Fp2_MenuHandle m, Qzl_Int16 first, Qzl_Boolean optimise) {
    Fp2_KeyDisplayData* const records = m->keyData;
    Fp2_RecordSource* const sources = m->keySources;
    const Qzl_Int16 positions = m->maxNumSoftkeys;
    if (optimise) {
        for (Qzl_Int16 p = first; p < positions; ++p) {
            keepCopy(m, records[p]);
            clearRecord(records[p]);
            sources[p].chain = nullptr;
            if (!sameRecord(records[p], m->optimData)) drawRecord(m, p, records[p]);
        }
        return;
    }
    for (Qzl_Int16 p = first; p < positions; ++p) {
        clearRecord(records[p]);
        sources[p].chain = nullptr;
        drawRecord(m, p, records[p]);
    }
}

// The last position is the current one after an update, as label operations
// outside one expect.
void menuUpdate(Fp2_MenuHandle m, Qzl_Boolean optimise) {
    Locked l(m);
    const Update u(m, optimise);
    updateTitle(u);
    const Qzl_Int16 keys = std::min(m->displayMenu.numSoftKeys, m->maxNumSoftkeys);
    for (Qzl_Int16 p = 0; p < keys; ++p) updateKey(u, p);
    updateEmpty(m, keys < 0 ? 0 : keys, optimise);
    if (m->maxNumSoftkeys > 0) m->currentSoftKeyNum = static_cast<Qzl_Int16>(m->maxNumSoftkeys - 1);
    if (m->menuDoneCallout != nullptr) m->menuDoneCallout(m->menuDoneCallParm);
    m->menuChange = 0;
}

void menuEvent(Fp2_MenuHandle m, Qzl_Boolean optimise) {
    if (m->menuEventCallout != nullptr)
        m->menuEventCallout(m, optimise, m->menuEventCallParm);
    else
        menuUpdate(m, optimise);
}

void softkeyEvent(Fp2_MenuHandle m, Qzl_Int16 position, Qzl_Boolean down) {
    if (m->flashMode == FP2_FM_OFF) return;
    Locked l(m);
    if (position < 0 || position >= m->maxNumSoftkeys) return;
    Fp2_KeyDisplayData& k = m->keyData[position];
    Qzl_Int32 before = k.specialness;
    setBit(k.specialness, FP2_SPECIAL_HELD, down);
    if (k.specialness == before) return;
    bool full = m->flashMode == FP2_FM_FULL_UPDATE;
    bool withTitle = full || m->flashMode == FP2_FM_OPT_UPDATE;
    if (withTitle) drawTitle(m, 0);
    if (full)
        for (Qzl_Int16 p = 0; p < m->displayMenu.numSoftKeys; ++p) drawKey(m, p);
    else
        drawKey(m, position);
    if (withTitle && m->menuDoneCallout != nullptr) m->menuDoneCallout(m->menuDoneCallParm);
}

Qzl_Happening softkeyAction(Fp2_MenuHandle m, Qzl_Int16 position, Fp2_KeyExecuteTypes type) {
    const Fp2_Softkey* k;
    {
        OwnLocked l(m);
        k = keyAt(m, position);
    }
    if (k == nullptr || m->fp2Handle == nullptr) return hap_keyIgnored;
    if (type != FP2_KEY_PRESSED && type != FP2_KEY_HELP && type != FP2_KEY_SELECTED) return hap_keyIgnored;
    Fp2_KeyActionPtr chain = chainOf(k, type);
    if (type == FP2_KEY_SELECTED) return m->fp2Handle->retValKeyAction(m->fp2Handle, chain, m, nullptr);
    softkeyEvent(m, position, 1);
    Qzl_Happening hap = m->fp2Handle->retValKeyAction(m->fp2Handle, chain, m, nullptr);
    softkeyEvent(m, position, 0);
    return hap;
}

Qzl_Happening pushKey(Fp2_MenuHandle m, Qzl_Int16 keyNumber, const Fp2_MenuData* menu) {
    if (menu == nullptr || keyNumber < 0 || keyNumber >= menu->numSoftKeys || m->fp2Handle == nullptr)
        return hap_keyIgnored;
    Fp2_SoftkeyCell cell = menu->softKeys[keyNumber];
    if (cell == nullptr) return hap_keyIgnored;
    return m->fp2Handle->retValKeyAction(m->fp2Handle, chainOf(*cell, FP2_KEY_PRESSED), m, nullptr);
}

Qzl_Happening execSelectedKey(Fp2_MenuHandle m, Fp2_KeyExecuteTypes type) {
    return softkeyAction(m, m->getSelect(m), type);
}

Qzl_Int16 getSelect(Fp2_MenuHandle m) {
    OwnLocked l(m);
    return m->stack[0].selectedKey;
}

Qzl_Happening setFlashMode(Fp2_MenuHandle m, Fp2_FlashMode mode) {
    if (mode < FP2_FM_OFF || mode > FP2_FM_FULL_UPDATE) return hap_fail;
    m->flashMode = mode;
    return hap_OK;
}

std::array<Qzl_FunctionEntry, 6> calloutNames(Fp2_MenuHandle m) {
    return {{{"MenuTitle", {&m->menuTitleCallout, &m->menuTitleCallParm}},
             {"MenuTitleEnhanced", {&m->menuTitle2Callout, &m->menuTitle2CallParm}},
             {"MenuDone", {&m->menuDoneCallout, &m->menuDoneCallParm}},
             {"KeyDisplay", {&m->keyDisplayCallout, &m->keyDisplayCallParm}},
             {"MenuEvent", {&m->menuEventCallout, &m->menuEventCallParm}},
             {"MenuChanged", {&m->menuChangedCallout, &m->menuChangedCallParm}}}};
}

Qzl_Happening registerFunction(Fp2_MenuHandle m, const char* name, const Qzl_Callback& function, void* parm) {
    OwnLocked l(m);
    return qzl_registerFunction(calloutNames(m), name, function, function.isSet() ? parm : nullptr,
                                hap_systemError);
}

Qzl_Callback getFunction(Fp2_MenuHandle m, const char* name, void** parm) {
    OwnLocked l(m);
    return qzl_getFunction(calloutNames(m), name, parm);
}

Qzl_Happening registerHandle(Fp2_MenuHandle m, const char* name, void* handle) {
    if (name == nullptr || std::strcmp(name, "fp2Handle") != 0) return hap_systemError;
    m->fp2Handle = static_cast<Fp2_Handle>(handle);
    return hap_OK;
}

void* getHandle(Fp2_MenuHandle m, const char* name) {
    return name != nullptr && std::strcmp(name, "fp2Handle") == 0 ? m->fp2Handle : nullptr;
}

// Grouped operations may do anything under the lock: the order above.
void lockHandle(Fp2_MenuHandle m) {
    Fp2_AFHandle af = afOf(m);
    if (af != nullptr) af->lockHandle(af);
    os_lockSemaphore(m->lock);
}
void unlockHandle(Fp2_MenuHandle m) {
    os_unlockSemaphore(m->lock);
    Fp2_AFHandle af = afOf(m);
    if (af != nullptr) af->unlockHandle(af);
}

void freeAll(Fp2_MenuHandle m) {
    MemoryHandle mgr = m->memHandle;
    if (m->lock != nullptr) os_deleteSemaphore(mgr, m->lock);
    if (m->keyData != nullptr) {
        for (int i = 0; i <= m->maxNumSoftkeys; ++i)
            if (m->keyData[i].buffer != nullptr) mgr->free(mgr, m->keyData[i].buffer);
        mgr->free(mgr, m->keyData);
    }
    if (m->keySources != nullptr) mgr->free(mgr, m->keySources);
    if (m->optimData.buffer != nullptr) mgr->free(mgr, m->optimData.buffer);
    if (m->stack != nullptr) mgr->free(mgr, m->stack);
    m->magic = 0;
    mgr->free(mgr, m);
}

void closeMenu(Fp2_MenuHandle m) {
    if (m != nullptr) freeAll(m);
}


Fp2_MenuHandleRec makeTemplate() {
    Fp2_MenuHandleRec r{};
    r.getRev = getRev;
    r.close = closeMenu;
    r.menu = showMenu;
    r.getMenu = getMenu;
    r.isActiveMenu = isActiveMenu;
    r.popMenu = popMenu;
    r.pushMenu = pushMenu;
    r.removeTermKeyMenu = removeTermKeyMenu;
    r.displayTermKeyMenu = displayTermKeyMenu;
    r.getMenuCargo = getMenuCargo;
    r.setMenuCargo = setMenuCargo;
    r.labelKey = labelKey;
    r.labelKeyAF = labelKeyAF;
    r.labelKeyOneOfN = labelKeyOneOfN;
    r.labelKeyEnumOneOfN = labelKeyEnumOneOfN;
    r.labelKeyUnderline = labelKeyUnderline;
    r.labelKeyMofN = labelKeyMofN;
    r.getSpecialness = getSpecialness;
    r.setSpecialness = setSpecialness;
    r.menuEvent = menuEvent;
    r.menuUpdate = menuUpdate;
    r.softkeyEvent = softkeyEvent;
    r.pushKey = pushKey;
    r.selectKey = selectKey;
    r.execSelectedKey = execSelectedKey;
    r.getSelect = getSelect;
    r.setFlashMode = setFlashMode;
    r.softkeyAction = softkeyAction;
    r.clearMenuStack = clearMenuStack;
    r.getFunction = getFunction;
    r.getHandle = getHandle;
    r.registerFunction = registerFunction;
    r.registerHandle = registerHandle;
    r.instPresetInitialize = clearMenuStack;
    r.lockHandle = lockHandle;
    r.unlockHandle = unlockHandle;
    fp2_fillSpares(r);
    return r;
}
const Fp2_MenuHandleRec romMenuHandle = makeTemplate();

bool allocate(Fp2_MenuHandle m, MemoryHandle mgr) {
    m->lock = os_createLockingSemaphore(mgr, "MENU");
    auto n = static_cast<std::size_t>(m->maxNumSoftkeys) + 1;
    m->stack = static_cast<Fp2_MenuStackEntry*>(mgr->calloc(mgr, static_cast<std::size_t>(m->maxStackSize),
                                                             sizeof(Fp2_MenuStackEntry)));
    m->keyData = static_cast<Fp2_KeyDisplayData*>(mgr->calloc(mgr, n, sizeof(Fp2_KeyDisplayData)));
    m->keySources = static_cast<Fp2_RecordSource*>(mgr->calloc(mgr, n, sizeof(Fp2_RecordSource)));
    m->optimData.buffer = static_cast<char*>(mgr->calloc(mgr, static_cast<std::size_t>(m->maxBufSize), 1));
    if (m->lock == nullptr || m->stack == nullptr || m->keyData == nullptr || m->keySources == nullptr ||
        m->optimData.buffer == nullptr)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        m->keyData[i].buffer = static_cast<char*>(mgr->calloc(mgr, static_cast<std::size_t>(m->maxBufSize), 1));
        if (m->keyData[i].buffer == nullptr) return false;
    }
    return true;
}

}  // namespace

Fp2_MenuHandle fp2_openMenu(MemoryHandle mgr, const Fp2_MenuInfo* info, Qzl_Boolean init, Fp2_MenuHandle old) {
    if (info == nullptr || info->getRev == nullptr || !qzl_sameMajorRevision(info->getRev(info), FP2_ENGINE_REV))
        return nullptr;
    Qzl_Int16 stackSize = static_cast<Qzl_Int16>((info->stackDepth < 0 ? 0 : info->stackDepth) + 1);
    if (!init && old != nullptr && old->menuInfo == info && old->magic == FP2_MENU_MAGIC &&
        old->maxBufSize == info->bufferSize + 1 && old->maxStackSize == stackSize)
        return old;
    if (mgr == nullptr) return nullptr;
    auto* m = static_cast<Fp2_MenuHandle>(mgr->malloc(mgr, sizeof(Fp2_MenuHandleRec)));
    if (m == nullptr) return nullptr;
    *m = romMenuHandle;
    m->memHandle = mgr;
    m->menuInfo = info;
    m->initialMenu = *info->initialMenu;
    m->maxStackSize = stackSize;
    m->maxNumSoftkeys = info->maxSoftkeys;
    m->maxBufSize = static_cast<Qzl_Int16>(info->bufferSize + 1);
    m->menuChange = 1;
    m->flashMode = FP2_FM_KEY_DISP_ONLY;
    m->cascade = info->cascade;
    if (!allocate(m, mgr)) {
        freeAll(m);
        return nullptr;
    }
    m->magic = FP2_MENU_MAGIC;
    m->stack[0].menu = m->initialMenu;
    m->clearMenuStack(m);
    return m;
}
