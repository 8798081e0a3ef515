// The page functions of the web interface, each with its GET and POST entry
// (web_start.cpp registers them).
#pragma once

#include "qzl/webserver/http_server.h"

#define WEB_PAGE_DECLARE(page)                                        \
    void page(const char* name, HttpRequestInfo* request, void* parm);     \
    void page##_get(const char* name, HttpRequestInfo* request, void* parm); \
    void page##_post(const char* name, HttpRequestInfo* request, void* parm);

WEB_PAGE_DECLARE(index_html)
WEB_PAGE_DECLARE(top_html)
WEB_PAGE_DECLARE(navigation_html)
WEB_PAGE_DECLARE(home_html)
WEB_PAGE_DECLARE(status_html)
WEB_PAGE_DECLARE(view_config_html)
WEB_PAGE_DECLARE(modify_config_html)
WEB_PAGE_DECLARE(password_html)
WEB_PAGE_DECLARE(help_help_html)

// The remote endpoints: only the GET entries act; a POST is answered 405.
void web_remote_keypress_get(const char* name, HttpRequestInfo* request, void* parm);
void web_remote_keypress_post(const char* name, HttpRequestInfo* request, void* parm);
void display_bitmap_get(const char* name, HttpRequestInfo* request, void* parm);
void display_bitmap_post(const char* name, HttpRequestInfo* request, void* parm);
void get_data_get(const char* name, HttpRequestInfo* request, void* parm);
void get_data_post(const char* name, HttpRequestInfo* request, void* parm);
