// The USB exerciser: an interactive command table entered from the target
// shell with "usbTool" (prompt "usb>"), left with "quit".  A command is its
// keyword or an abbreviation of at least the entry's minimum length; the
// handler gets the entry's parameter, the rest of the line (it reads its
// arguments with the token readers and moves the pointer on), and the input
// and output streams, and returns RET_CONTINUE to go on reading commands.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint16_t RET_OK = 0;
constexpr uint16_t RET_ERROR = 1;
constexpr uint16_t RET_CONTINUE = 2;

using CMD_EXEC_FUNC = uint16_t (*)(void* param, char** ppCmd, FILE* fin, FILE* fout);

struct CMD_DESCR {
    const char* keyword;
    int minAbbrev;
    const char* usage;
    const char* help;
    CMD_EXEC_FUNC execFunc;
    void* param;
};

// Adds entries to the table (kept by pointer: a static table); false when
// the table is full.
bool usbToolCommandsAdd(const CMD_DESCR* table, int count);
// Enters the exerciser on the target shell's input.
int usbTool();
// Runs one exerciser line (also what usbTool does with each line); false
// after "quit".
bool usbToolExecute(const char* line, FILE* fout);

// Token readers: the next word (at most tokenLen - 1 characters, the rest of
// a longer word skipped) and a hexadecimal number (the default when there is
// none).  Both return where the line goes on.
char* GetNextToken(char* cmd, char* token, uint16_t tokenLen);
char* GetHexToken(char* cmd, long* value, long defaultValue);
