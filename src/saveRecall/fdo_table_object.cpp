#include "src/saveRecall/save_recall.h"

FdoTable* fdoTable = nullptr;
