// The remote interfaces' collection over the LAN manager on the in-memory
// network, with the framework and its state: the stored network flags it
// opens over, and the flags as they are stored.
#pragma once

#include <memory>

#include "src/display/sorrelScreens/system_remote_interfaces_params.h"
#include "src/lan/lan_manager.h"
#include "tests/src/qzl/objects/framework_fixture.h"
#include "tests/support/lan_board.h"

// The stored network flag bits.
constexpr unsigned char AUTO_IP = 0x01, NETBIOS = 0x02, MEDIA_SENSE = 0x04, KEEP_ALIVE = 0x08,
                        DYNAMIC_DNS = 0x10, DHCP = 0x40, STATIC = 0x80;
constexpr unsigned char FACTORY = 0x5f;

class RemoteInterfacesParams : public SorrelFramework {
protected:
    // The in-memory network the LAN manager starts on.
    void installBoards() override {
        bootParamsReset();
        netStartReset();
        net = new MemoryNetStack;
        netStackSet(net);
    }
    void TearDown() override {
        params.reset();
        SorrelFramework::TearDown();
        delete lanManager;   // its task went with the kernel
        lanManager = nullptr;
        lanBoardDown(net);
    }

    // The LAN manager and the collection, opened over the stored flags.
    void openOver(unsigned char stored) {
        storeNetworkFlags(stored);
        lanManager = new LanManager;
        params = std::make_unique<SystemRemoteInterfacesParameters>();
        params->open();
    }
    static unsigned char storedFlags() {
        char flags[2] = {};   // the read ends what it read with a NUL
        sysNvRamGet(flags, 1, NV_NETWORK_FLAGS);
        return static_cast<unsigned char>(flags[0]);
    }

    MemoryNetStack* net = nullptr;
    std::unique_ptr<SystemRemoteInterfacesParameters> params;
};
