// Coupling in the connection's task while another task binds, destroys and
// binds again objects on the same variable: no destroyed object is reached
// and every object alive throughout is told of every change.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "sorrel/basic/qzl_arrays.h"
#include "tests/sorrel/basic/counting_observer.h"
#include "tests/src/qzl/objects/framework_fixture.h"

namespace {

// Counts its updates and fails when told after its end.
class CheckedObserver : public CSimpleObserver {
public:
    void update(ISubject*) override {
        if (alive.load() != kAlive) ADD_FAILURE() << "a destroyed observer was told";
        updates.fetch_add(1);
    }
    ~CheckedObserver() override {
        stopWatching();
        alive.store(0);
    }

    static constexpr int kAlive = 0x5a5a;
    std::atomic<int> alive{kAlive};
    std::atomic<int> updates{0};
};

TEST_F(SorrelFramework, BindingInAnotherTaskWhileAConnectionCouples) {
    peakBoth();
    CQzlEnumArrayObj kept;
    kept.setQzlHandles(handles);
    kept.setIstate(&IST_trig_source, 4);
    CheckedObserver keptObserver;
    keptObserver.watch(&kept);

    std::atomic<bool> done{false};
    std::atomic<int> cycles{0};
    std::thread binder([&] {
        while (!done.load() || cycles.load() < 50) {
            auto object = std::make_unique<CQzlEnumArrayObj>();
            auto observer = std::make_unique<CheckedObserver>();
            object->setQzlHandles(handles);
            object->setIstate(&IST_trig_source, 4);
            observer->watch(object.get());
            if (cycles.load() % 2 == 0) observer.reset();  // either one may go first
            object.reset();
            cycles.fetch_add(1);
        }
    });
    const int changes = 100;
    for (int i = 0; i < changes; ++i) ask(i % 2 == 0 ? "TRIG2:SOUR EXT" : "TRIG2:SOUR INT1");
    done.store(true);
    binder.join();
    EXPECT_GE(keptObserver.updates.load(), changes);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
