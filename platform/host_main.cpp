// duofw on a PC: the host kernel boots and runs the firmware's start-up hook.
#include <cstdio>

int main(int argc, char** argv) {
    std::puts("duofw");
    return 0;
}
