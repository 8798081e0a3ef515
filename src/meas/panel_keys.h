// The front-panel keys while the channel deals with a sensor: held (all keys
// and the preset key disabled) while an EEPROM is read or while sensors sit
// on both connectors, and given back afterwards.
#pragma once

// Disables all keys and the preset key; with `clearBuffer` the key buffer
// is emptied first.
void panelKeysHold(bool clearBuffer);
// Empties the key buffer; all keys come back unless the instrument is
// remote, the preset key always.
void panelKeysRelease();
