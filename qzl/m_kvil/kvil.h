// The instrument I/O library: sessions opened by address text, transfers,
// device commands, locks, service-request and interrupt handlers, and the
// GPIB interface calls.  Every call returns a library error code (0 success,
// kvil_driver.h) and sets the calling thread's last error on failure.
#pragma once

#include <cstdint>

#include "qzl/kvil/kvil_driver.h"

typedef void (*errorproc_t)(INST id, int error);
typedef void (*srqhandler_t)(INST id);
typedef void (*intrhandler_t)(INST id, long reason, long sec);

// ---- sessions and transfers -------------------------------------------------------
INST iopen(const char* addr);
int iclose(INST id);
int iwrite(INST id, const char* buf, unsigned long datalen, int end, unsigned long* actual);
int iread(INST id, char* buf, unsigned long bufsize, int* reason, unsigned long* actual);
int itermchr(INST id, int chr);
int igettermchr(INST id, int* chr);
int itimeout(INST id, long val);
int igettimeout(INST id, long* val);
int isetlockwait(INST id, int flag);
int igetlockwait(INST id, int* flag);
int ihint(INST id, int hint);
int iabort(INST id);
int ilock(INST id);
int iunlock(INST id);

// ---- device commands --------------------------------------------------------------
int iclear(INST id);
int itrigger(INST id);
int ixtrig(INST id, unsigned long which);
int ireadstb(INST id, unsigned char* stb);
int igetintftype(INST id, int* type);
int igetsesstype(INST id, int* type);
int igetdevaddr(INST id, int* prim, int* sec);
int igetlu(INST id, int* lu);
int ilocal(INST id);
int iremote(INST id);
int igetgatewaytype(INST id, int* type);
int isetstb(INST id, unsigned char stb);
int idrvrversion(INST id, int* spec, int* impl);
int icmd(INST id, long cmd, long datalen, int datawidth, void* data);

// ---- session data and information ---------------------------------------------------
int isetdata(INST id, void* p);
int igetdata(INST id, void** p);
int isetcscpidata(INST id, void* p);
int igetcscpidata(INST id, void** p);
int igetaddr(INST id, const char** addr);
INST igetintfsess(INST id);
int igetlulist(int** list);
int igetluinfo(int lu, lu_info* info);
int iversion(int* kvilversion, int* implversion);

// ---- errors and miscellany -------------------------------------------------------------
int ionerror(errorproc_t proc);
int igetonerror(errorproc_t* proc);
int igeterrno();
const char* igeterrstr(int code);
int icauseerr(INST id, int code, int flag);
void I_ERROR_NO_EXIT(INST id, int code);
void I_ERROR_EXIT(INST id, int code);
int itrace(int level);
int iswap(char* addr, unsigned long length, int datasize);
int ileswap(char* addr, unsigned long length, int datasize);
int ibeswap(char* addr, unsigned long length, int datasize);
void kvilExplicitlyLoaded();
void kvil_print(const char* rout, const char* file, int line);
void kvil_set_debug(const char* file, int line, const char* rout);

// ---- service requests and interrupts ----------------------------------------------------
int ionsrq(INST id, srqhandler_t proc);
int igetonsrq(INST id, srqhandler_t* proc);
int ionintr(INST id, intrhandler_t proc);
int igetonintr(INST id, intrhandler_t* proc);
int isetintr(INST id, long intnum, long secval);
int iintroff();
int iintron();
int iwaithdlr(long timeout);
int igetsig(int* sig);
int isetsig(int sig);

// ---- GPIB interface calls -------------------------------------------------------------
int igpibbusstatus(INST id, int request, int* result);
int igpibatnctl(INST id, int atn);
int igpibrenctl(INST id, int ren);
int igpibpassctl(INST id, int ba);
int igpibppoll(INST id, unsigned int* val);
int igpibppollconfig(INST id, int val);
int igpibllo(INST id);
int igpibbusaddr(INST id, int ba);
int igpibppollresp(INST id, int resp);
int igpibgett1delay(INST id, int* delay);
int igpibsett1delay(INST id, int delay);
int igpibpulseifc(INST id);
int igpibsendcmd(INST id, const char* buf, int len);

// Closes every session (run at program exit unless kvilExplicitlyLoaded was
// called); does nothing once the kernel has stopped.
void ionexitclose();
// Forgets the library's process state (tests, after the kernel has stopped).
void kvil_libraryReset();
