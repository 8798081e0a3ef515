// NetBIOS name service (broadcast node, UDP port 137): claims the stored host
// name, answers name queries for it, defends it against registrations of
// other stations and releases it when stopped.
#pragma once

#include <cstdint>

constexpr int NETBIOS_PORT = 137;
constexpr int NETBIOS_NAME_LEN = 34;       // length byte, 32 letters, 0
constexpr int NETBIOS_REQUEST_LEN = 68;
constexpr int NETBIOS_RESPONSE_LEN = 62;
constexpr int NETBIOS_HEADER_LEN = 12;
constexpr int NETBIOS_RECEIVE_LEN = 100;
constexpr uint32_t NETBIOS_QUERY_TTL = 300000;
constexpr int NetbiosNameServerPriority = 100;
constexpr int NetbiosNameServerStackSize = 10000;

enum class NbKind {
    none,
    registrationRequest,
    overwriteDemand,
    refreshRequest,
    releaseRequest,
    queryRequest,
    positiveRegistrationResponse,
    challengeResponse,
    conflictDemand,
    negativeRegistrationResponse,
    positiveReleaseResponse,
    negativeReleaseResponse,
    positiveQueryResponse,
    redirectResponse,
    negativeQueryResponse,
};

int start_netbios();
int stop_netbios();
int kmcbGetCurNetBIOSState();
int start_wins_server(const char* name);
int stop_wins_server();

// Encodes a host name into its 34-byte form; 0, or the start code of a
// refused name (-6 none, -7 too long, -8 leading asterisk, -9 bad character).
int netbiosEncodeName(const char* name, uint8_t* encoded);
// Kind of a received datagram; none for one too short for its header.
NbKind netbiosClassify(const uint8_t* packet, int length);

void buildNameRegistrationPacket(uint8_t* packet);
void buildNameOverwriteDemandPacket(uint8_t* packet);
void buildNameReleaseRequestPacket(uint8_t* packet);
void buildNegativeNameRegistrationResponsePacket(uint8_t* packet, uint16_t transactionId);
void buildPositiveNameQueryResponsePacket(uint8_t* packet, uint16_t transactionId);
