// The end of the table and register screens and their cursor keys, until
// those screens are built: recorded (each editor's column reads 0).
#include <string>

#include "src/common/standin_trace.h"
#include "src/saveRecall/cf_table.h"
#include "src/saveRecall/fdo_table.h"
#include "src/saveRecall/save_recall.h"

void CfTable::allDone() { standin_trace("cf table screens all done"); }
void FdoTable::allDone() { standin_trace("fdo table screens all done"); }
void SaveRecall::allDone() { standin_trace("save/recall screens all done"); }

void CfTable::moveEditCalCursor(int keyCode) { standin_trace("cf table moveEditCalCursor " + std::to_string(keyCode)); }
void CfTable::moveCfCursor(int keyCode) { standin_trace("cf table moveCfCursor " + std::to_string(keyCode)); }
void CfTable::editCalValues() { standin_trace("cf table editCalValues"); }
int CfTable::cf_changeType() { return 0; }
void FdoTable::moveTableCursor(int keyCode) { standin_trace("fdo table moveTableCursor " + std::to_string(keyCode)); }
void FdoTable::moveTablePointsCursor(int keyCode) {
    standin_trace("fdo table moveTablePointsCursor " + std::to_string(keyCode));
}
void FdoTable::editValues() { standin_trace("fdo table editValues"); }
int FdoTable::cursorPosition_q() { return 0; }
void SaveRecall::moveCursor(int keyCode) { standin_trace("save/recall moveCursor " + std::to_string(keyCode)); }
void SaveRecall::initDisplay() { standin_trace("save/recall screen opened"); }
