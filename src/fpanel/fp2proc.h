// The front-panel task and its keyboard as far as start-up uses them, until
// the front-panel engine arrives.
#pragma once

struct fp_Keyboard_Tag;
typedef struct fp_Keyboard_Tag fp_Keyboard;
struct fp_Keyboard_Tag {
    void (*clearFifo)(fp_Keyboard* keyboard);
    void (*enable)(fp_Keyboard* keyboard);
    void (*enablePreset)(fp_Keyboard* keyboard);
};

fp_Keyboard* keyboard_create();
void fplp_process();  // task FPAN
