#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "usage: %s <meter resource> <image files...>\n", argc > 0 ? argv[0] : "pmupgrade");
    return 2;
}
