// The LXI identification of the instrument: "/lxi/identification" (the
// document, filled in at the time of the request) and
// "/LXIIdentification.xsd" (the schema it names, served as it is).
#pragma once

#include "qzl/webserver/http_server.h"

void corvaneExtensions_xml(const char* name, HttpRequestInfo* request, void* parm);
void corvaneExtensions_xml_get(const char* name, HttpRequestInfo* request, void* parm);
void corvaneExtensions_xml_post(const char* name, HttpRequestInfo* request, void* parm);
void corvaneExtensions_xsd(const char* name, HttpRequestInfo* request, void* parm);
void corvaneExtensions_xsd_get(const char* name, HttpRequestInfo* request, void* parm);
void corvaneExtensions_xsd_post(const char* name, HttpRequestInfo* request, void* parm);
