// Stores of saved states, cal-factor tables and frequency-dependent offset
// tables, as far as start-up uses them, until persistence arrives.
#pragma once

class SaveRecall {
public:
    SaveRecall();
};
class CfTable {
public:
    CfTable();
};
class FdoTable {
public:
    FdoTable();
};
