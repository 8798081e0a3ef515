#include "src/common/observer.h"

#include <cstdlib>

#include "src/utils/assert_error.h"

namespace {

void observer_update(ObserverInst_t*, Topic_t) { handle_assert_error("0", "src/utils/observer", 117); }
void subject_attach(SubjectInst_t*, Topic_t, ObserverInst_t*) { handle_assert_error("0", "src/utils/observer", 165); }
void subject_detach(SubjectInst_t*, Topic_t, ObserverInst_t*) { handle_assert_error("0", "src/utils/observer", 177); }
void subject_notify(SubjectInst_t*, Topic_t) { handle_assert_error("0", "src/utils/observer", 186); }

}  // namespace

const ObserverInst_t rom_observer = {nullptr, observer_update};
const SubjectInst_t rom_subject = {nullptr, subject_attach, subject_detach, subject_notify};

ObserverInst_t* observer_create(void* aggregator) {
    auto* this_inst = static_cast<ObserverInst_t*>(std::malloc(sizeof(ObserverInst_t)));
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", "src/utils/observer", 86);
        return nullptr;
    }
    *this_inst = rom_observer;
    this_inst->aggregator = aggregator;
    return this_inst;
}

void observer_delete(ObserverInst_t* observer) { std::free(observer); }

SubjectInst_t* subject_create(void* aggregator) {
    auto* this_inst = static_cast<SubjectInst_t*>(std::malloc(sizeof(SubjectInst_t)));
    if (this_inst == nullptr) {
        handle_assert_error("this_inst != NULL", "src/utils/observer", 132);
        return nullptr;
    }
    *this_inst = rom_subject;
    this_inst->aggregator = aggregator;
    return this_inst;
}

void subject_delete(SubjectInst_t* subject) { std::free(subject); }
