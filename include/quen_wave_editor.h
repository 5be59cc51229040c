/* The wave editor's host interface: the entry points a host program calls after loading
 * libquen-wave-editor.so, and the close sink it may pass. C linkage; every function returns
 * a 32-bit integer. Call weInitDLL once first and weShutdown last; poll weQueryRunStatus
 * until it returns 0 to wait for every editor window to be gone. */
#ifndef QUEN_WAVE_EDITOR_H
#define QUEN_WAVE_EDITOR_H

#include <stdint.h>

#include "quen_component.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version weGetVersion returns. */
#define WE_INTERFACE_VERSION 100

/* Results of weOpenFile. */
#define WE_OPEN_OK 0
#define WE_OPEN_FAILED 5

/* The close sink: an object of the host's whose first virtual operation takes the
 * document's path. The editor calls it once, when the document's window goes, with the
 * path the document has then. In C++ any class whose first virtual function is
 * `virtual void f(const char* path)` has this layout; in C fill the table yourself. */
typedef struct WeCloseSink WeCloseSink;
typedef struct WeCloseSinkVtbl {
    void (*OnDocumentClosed)(WeCloseSink* self, const char* path);
} WeCloseSinkVtbl;
struct WeCloseSink {
    const WeCloseSinkVtbl* vtbl;
};

/* The editor's own component classes (ccCreateInterfaces with these keys). */
#define WE_CLASS_FIRST_KIND   "{0818D5A4-4DEE-2A0D-DA13-278815C09569}"
#define WE_CLASS_SECOND_KIND  "{E55F88AC-45AB-0B2A-C60B-9A9C219DBCFD}"
#define WE_CLASS_SERVICE      "{1291119C-4B39-0AF7-2524-39B0BAEED258}"

/* Methods of the service component and their data. */
#define WE_SERVICE_START_PLUGINS 101   /* int32_t out (written 0) */
#define WE_SERVICE_SELECT_LANGUAGE 102 /* WeSelectLanguageData */
#define WE_SERVICE_SERVER_COUNT 103    /* int32_t out */
#define WE_SERVICE_SERVER_HANDLES 104  /* WeServerHandlesData */
#define WE_SERVICE_RELEASE_LINK 105    /* no data */

typedef struct WeSelectLanguageData {
    const char* language; /* in */
    int32_t result;       /* out: what weSelectLanguage returns */
} WeSelectLanguageData;   /* 16 bytes */

typedef struct WeServerHandlesData {
    void** handles; /* out: room for count handles */
    int32_t count;  /* in: how many fit */
} WeServerHandlesData;    /* 16 bytes */

int32_t weInitDLL(void);                                    /* 1 success, 0 failure */
int32_t weShutdown(void);                                   /* asks every window to close */
int32_t weOpenFile(const char* path, WeCloseSink* sink);    /* 0 opened, 5 failed */
int32_t weNewFile(WeCloseSink* sink, const char* options);  /* always 0; "/Dialog:Record" */
int32_t weSaveFile(const char* path);
int32_t weCloseFile(const char* path);
int32_t weQueryFileOpened(const char* path);
int32_t weQueryRunStatus(void);                             /* 1 while a window runs */
int32_t weSelectLanguage(const char* language);             /* "eng", "rus", ... */
int32_t weGetVersion(void);                                 /* 100 */
int32_t weCheckForLostTempFiles(void);                      /* low byte: reopened any */

/* Scripted editing (the host's --do): opens path (a new document when null or empty) in a
 * window of its own, carries out the commands in script through the same handlers the menus
 * use, and closes the window. Waits until the window is gone. A failing command's message
 * goes to standard error. Returns WE_SCRIPT_OK, WE_SCRIPT_FAILED (a command failed; the rest
 * did not run), WE_SCRIPT_BAD_SCRIPT (the script cannot be read) or WE_OPEN_FAILED. */
#define WE_SCRIPT_OK 0
#define WE_SCRIPT_FAILED 1
#define WE_SCRIPT_BAD_SCRIPT 2
int32_t weRunScript(const char* path, const char* script);

/* The processing plug-in catalogue on standard output, one line per entry: command id, menu
 * path, name and factory preset number (-1 for none), separated by tabs. Returns the number
 * of entries. */
int32_t weListEffects(void);

#ifdef __cplusplus
}

static_assert(sizeof(WeSelectLanguageData) == 16, "pointer records use 8-byte pointers");
static_assert(sizeof(WeServerHandlesData) == 16, "pointer records use 8-byte pointers");
#endif

#endif
