// The identity a meter leaves the factory with: its product serial number,
// option string and GPIB address in the host board's NV store.  The boot code writes
// them with the rest of the factory set, on the first start of a state
// directory; "factory.conf" there, when present, chooses them:
//
//   serial_number = <1 to 32 printable characters>
//   options = <1 to 32 printable characters>
//
// (blank lines and lines beginning with '#' aside).  A key left out keeps
// its default.
//
// The meter's Ethernet MAC address is its own as well (chosen): a unicast,
// locally administered address of random bits, made when the NV store holds
// none that a LAN could take (erased, zero or multicast) and kept there, so
// it stays the same for the state directory.
#pragma once

#include <string>

class SerialEeprom;

struct FactoryIdentity {
    std::string serialNumber;
    std::string options;
};

// The defaults with what factory.conf of the state directory sets.  False,
// with the reason (file and line) in `why`, when the file is there but not
// sound; nothing is then to be written.
bool factoryIdentityRead(FactoryIdentity* identity, std::string* why);
// Parses the text of a factory.conf over `identity`; false with the reason.
bool factoryIdentityParse(const std::string& text, FactoryIdentity* identity, std::string* why);
// Stores both items, each zero-filled to its 32-byte field, and the factory
// GPIB address.
void factoryIdentityWrite(SerialEeprom& nv, const FactoryIdentity& identity);
// Makes and stores the MAC address when the store holds no sound one.
void factoryMacEnsure(SerialEeprom& nv);
