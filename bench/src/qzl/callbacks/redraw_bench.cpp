// A full redraw of the second System menu through the menu engine (its label
// chains run, the records built, the callouts drawing into the display's
// items) beside the same redraw made by hand with only the calls it cannot do
// without: the change mark's lock, the active-function and menu locks, the
// two settings its underline labels read, the condition that greys key 4,
// the key-display callout of every position with the record the engine
// gives it, the title and done callouts.  Counter "of hand redraw" (the two
// in turns): the engine's time as a multiple of the hand redraw's (the goal
// is at most 1.25).  Wall time on a shared PC is noisy: instructions.py
// gives the two sides' instructions under callgrind.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_hal.h"
#include "src/display/display_lock.h"
#include "src/display/lcd_driver.h"
#include "src/vrex_tabs/fpanel_table.h"
#include "src/vrex_tabs/mcat_table.h"
#include "tests/src/display/display_fixture.h"
#include "tests/src/display/made_display.h"
#include "tests/src/scpi/connection_fixture.h"
#include "tests/support/key_stream.h"

namespace {

// The whole instrument in process (the tests' fixture, started by hand) with
// the display as start-up makes it, the second System page shown.
class Instrument : public Connection {
public:
    Instrument() {
        SetUp();
        if (fp2Handle == nullptr) return;
        dispHalReset();
        displayLockCreate();
        display_driver = &lcdc_driver;
        if (InitGraphicsController(0) != 0) return;
        fonts_.emplace();
        made_.emplace();
        fp2Handle->parseInput(fp2Handle, keys_.with({68, 78}));
        ok_ = menuHandle->getMenu(menuHandle) == MENU_System2;
    }
    ~Instrument() override {
        made_.reset();
        fonts_.reset();
        if (fp2Handle != nullptr) TearDown();
    }
    void TestBody() override {}
    bool ok() const { return ok_; }

private:
    KeyStream keys_;
    std::optional<InstalledFonts> fonts_;
    std::optional<MadeDisplay> made_;
    bool ok_ = false;
};

// What a key-display callout is handed.
struct Record {
    Qzl_Int32 specialness = 0, font = 0, color = 0, display = 0;
    std::string label;
    bool operator==(const Record&) const = default;
};

const char* text(Mcat_Message message) { return fp2Handle->mcatHandle->getMessage(fp2Handle->mcatHandle, message); }

// "Power Ref\n%s" with "%s" as the setting's choices, the current one marked.
struct UnderlineKey {
    UnderlineKey(Mcat_Message format, Fp2_AFPtr setting) : af(setting) {
        const std::string f = text(format);
        const Fp2_MenuInfo* info = menuHandle->menuInfo;
        const Fp2_Enum* choices = fp2_enum(setting)->fpEnum;
        for (int marked = 0; marked < choices->count; ++marked) {
            std::string list;
            for (int i = 0; i < choices->count; ++i) {
                if (i > 0) list += ' ';
                const char* choice = text(*choices->enumItems[i]->displayStr);
                list += i == marked ? std::string(info->allEnhanceOn) + choice + info->allEnhanceOff : choice;
            }
            std::string label = f;
            label.replace(label.find("%s"), 2, list);
            values.push_back(choices->enumItems[marked]->num);
            labels.push_back(label);
        }
    }
    const char* label(Qzl_GenericEnum value) const {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == value) return labels[i].c_str();
        return "";
    }
    Fp2_AFPtr af;
    std::vector<Qzl_GenericEnum> values;
    std::vector<std::string> labels;
};

// The second System menu's row, written out by hand.
class HandRedraw {
public:
    HandRedraw()
        : powerRef_(MESS_PowerRef_OffOn, AFUN_powerRef),
          mustCal_(MESS_MustCal, AFUN_mustCalOnOff),
          service_(text(MESS_Service)),
          measConfig_(text(MESS_MeasurementConfig)),
          page_(text(MESS_two_of_two)),
          title_(text(MESS_title_SystemInputs)) {
        const Fp2_Softkey* key4 = *MENU_System2->softKeys[4];
        const auto* branch = reinterpret_cast<const Fp2_KeyActionBranch*>(key4->labelAction);
        greyed_ = fp2_retValOf(fp2Handle->actions, branch->condition);
        selected_ = menuHandle->getSelect(menuHandle);
    }

    const char* title() const { return title_; }

    void operator()() const {
        fp2Handle->updateChanges(fp2Handle, FP2_MENU_CHANGE);
        Fp2_AFHandle af = fp2Handle->afHandle;
        Fp2_MenuHandle m = menuHandle;
        af->lockHandle(af);
        os_lockSemaphore(m->lock);
        m->menuTitleCallout(title_, 0, m->menuTitleCallParm);
        if (m->menuTitle2Callout != nullptr) m->menuTitle2Callout(0, 0, 0, 0, 0, title_, m->menuTitle2CallParm);
        const bool grey = fp2Handle->callRetValExec(fp2Handle, m, greyed_) != 0;
        const char* labels[6] = {"",
                                 powerRef_.label(af->getEnum(af, powerRef_.af, &fp2_useTables)),
                                 service_,
                                 mustCal_.label(af->getEnum(af, mustCal_.af, &fp2_useTables)),
                                 measConfig_,
                                 page_};
        const Qzl_Int32 colors[6] = {0, 1, 1, 1, grey ? 9 : 1, 1};
        for (Qzl_Int16 p = 0; p < m->maxNumSoftkeys; ++p) {
            const Qzl_Int32 special = p == selected_ ? FP2_SPECIAL_SELECTED : 0;
            if (p < 6)
                m->keyDisplayCallout(p, special, p == 5, colors[p], 0, labels[p], m->keyDisplayCallParm);
            else
                m->keyDisplayCallout(p, special, 0, 0, 0, "", m->keyDisplayCallParm);
        }
        m->menuDoneCallout(m->menuDoneCallParm);
        os_unlockSemaphore(m->lock);
        af->unlockHandle(af);
    }

private:
    UnderlineKey powerRef_, mustCal_;
    const char *service_, *measConfig_, *page_, *title_;
    Fp2_RetValFunction greyed_;
    Qzl_Int16 selected_;
};

// The measured sides, kept out of line: instructions.py counts them by name.
[[gnu::noinline]] void engineRedraw() {
    fp2Handle->updateChanges(fp2Handle, FP2_MENU_CHANGE);
    menuHandle->menuUpdate(menuHandle, 0);
}
[[gnu::noinline]] void handRedraw(const HandRedraw& hand) { hand(); }

// The records each side hands the key-display callout, taken once in place
// of the callout: the hand redraw measures nothing if it draws another row
// or title.
std::vector<Record>* recorded = nullptr;
void record(Qzl_Int16, Qzl_Int32 specialness, Qzl_Int32 font, Qzl_Int32 color, Qzl_Int32 display, const char* label,
            void*) {
    recorded->push_back({specialness, font, color, display, label != nullptr ? label : ""});
}
template <typename Redraw>
std::vector<Record> recordsOf(Redraw redraw) {
    std::vector<Record> records;
    const Fp2_KeyDisplayCallout callout = menuHandle->keyDisplayCallout;
    recorded = &records;
    menuHandle->keyDisplayCallout = record;
    redraw();
    menuHandle->keyDisplayCallout = callout;
    recorded = nullptr;
    return records;
}

Instrument* instrument = nullptr;
std::optional<HandRedraw> hand;
bool sameRow = false;

bool ready(benchmark::State& state) {
    if (instrument == nullptr || !instrument->ok()) {
        state.SkipWithError("no instrument");
        return false;
    }
    if (!sameRow) {
        state.SkipWithError("the hand redraw draws another row than the engine");
        return false;
    }
    return true;
}

void BM_HandRedraw(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) handRedraw(*hand);
}
BENCHMARK(BM_HandRedraw);

void BM_EngineRedraw(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) engineRedraw();
}
BENCHMARK(BM_EngineRedraw);

// The two in turns, a few dozen redraws each, so that both see the same
// load on a shared PC: the ratio of their summed times.
void BM_RedrawsInTurns(benchmark::State& state) {
    if (!ready(state)) return;
    using Clock = std::chrono::steady_clock;
    constexpr int turn = 32;
    Clock::duration byHand{}, byEngine{};
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < turn; ++i) handRedraw(*hand);
        const auto between = Clock::now();
        for (int i = 0; i < turn; ++i) engineRedraw();
        byHand += between - start;
        byEngine += Clock::now() - between;
    }
    if (byHand.count() > 0) state.counters["of hand redraw"] = double(byEngine.count()) / double(byHand.count());
}
BENCHMARK(BM_RedrawsInTurns);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    instrument = new Instrument;
    if (instrument->ok()) {
        hand.emplace();
        sameRow = recordsOf(engineRedraw) == recordsOf([] { handRedraw(*hand); }) &&
                  std::strcmp(menuHandle->keyData[menuHandle->maxNumSoftkeys].buffer, hand->title()) == 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    hand.reset();
    delete instrument;
    instrument = nullptr;
    benchmark::Shutdown();
    return 0;
}
