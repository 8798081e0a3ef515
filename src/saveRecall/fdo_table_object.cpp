/*
 * Defines the two shared table pointers, both null until an object is assigned.
 */
#include "src/saveRecall/save_recall.h"

FdoTable* fdoTable = nullptr;
CfTable* cfTable = nullptr;
