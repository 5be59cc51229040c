/* Processing plug-ins in the component protocol (quen_component.h): the class keys under
 * which the "*.wpl" servers offer them, the method numbers a processing component answers
 * and the layout of each method's data block.
 *
 * Every method checks its data size against the record named here and answers
 * CC_WRONG_SIZE (2) for any other size or a null data pointer, without touching the block.
 * Records follow the component reference's rules: the same fields in the same order with
 * 8-byte pointers, naturally aligned; records of numbers only keep their sizes exactly.
 *
 * Processing a section, in order:
 *   QP_SET_FORMAT          once the document's format is known (allocates per format)
 *   QP_SET_SECTION_LENGTH  the length of the section the instance serves (allocates)
 *   QP_RESET               at the start of each render pass over the section
 *   QP_PROCESS             consecutive blocks, each at its frame position in the section
 * QP_PROCESS neither allocates nor locks. A block whose position does not follow the
 * previous block is a seek: effects with memory (echo, DC removal) start afresh there.
 *
 * An effect whose length ratio (method 128) is not 1 gives out another number of frames than
 * it takes in, and an effect that looks ahead (the noise reducer's overlapped spectral
 * frames) gives a block out only once later input has come; both are driven with
 * QP_PROCESS_RESIZED instead of QP_PROCESS (which they answer with QP_BAD_DATA). A host can
 * drive every effect with QP_PROCESS_RESIZED. The section length counts input frames; a render pass feeds the
 * section's input frames in consecutive blocks and collects what each call gives out, then
 * drains the effect with calls of 0 input frames at the section's end until a call gives
 * nothing more. Over a pass from frame p the output totals exactly
 * trunc(ratio x section length) - trunc(ratio x p) frames, the first of them being output
 * frame trunc(ratio x p) of the section. Effects that neither change the length nor look
 * ahead give out each block's frames at once.
 *
 * The noise reducer's noise profile travels as its state: QP_LOAD_STATE takes a stream whose
 * bytes are the profile exactly as the noise analysis writes it into the "(last)" preset
 * (marker -100, version 50, kind 1, sub-kind 2, channels, 1025 bins, then channels x 1025
 * floats, bin-major), optionally followed by the effect's settings record; QP_SAVE_STATE
 * writes the profile it holds (none: nothing) and then its settings record. */
#ifndef QUEN_PROCESSING_H
#define QUEN_PROCESSING_H

#include <stdint.h>

#include "include/quen_component.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class keys, as four 32-bit words of the GUID's in-memory form. */
/* {DB98BC4C-4983-DE9A-D480-E185438D2FCD}: processing plug-ins (the menu catalogue). */
#define QP_PROCESSING_KEY_INIT { { 0xDB98BC4Cu, 0xDE9A4983u, 0x85E180D4u, 0xCD2F8D43u } }
/* {3D7090F8-47E6-0365-F68A-9A8E589290D2}: language-aware components (methods 115, 116). */
#define QP_LANGUAGE_AWARE_KEY_INIT { { 0x3D7090F8u, 0x036547E6u, 0x8E9A8AF6u, 0xD2909258u } }
/* {54534E6A-44E7-D4BB-DA19-A8B4FBCE36D4}: the editor's state stream (methods 123, 124). */
#define QP_STATE_STREAM_KEY_INIT { { 0x54534E6Au, 0xD4BB44E7u, 0xB4A819DAu, 0xD436CEFBu } }
/* {863449CC-4CB7-FDFA-684B-FA96BED3A210}: the view's host object (method 136). */
#define QP_VIEW_HOST_KEY_INIT { { 0x863449CCu, 0xFDFA4CB7u, 0x96FA4B68u, 0x10A2D3BEu } }

/* Result codes beyond CC_OK, CC_UNKNOWN_METHOD and CC_WRONG_SIZE. */
#define QP_BAD_DATA 4      /* a value out of range, a preset index that does not exist, a
                              damaged or foreign state (the effect is then at its defaults),
                              processing before a section length was set */
#define QP_STREAM_ERROR 5  /* the state stream refused a read or a write */

/* The value method 115 returns. */
#define QP_PROTOCOL_VERSION 1

/* ---- Methods (number: data block) ---- */

/* 115: int32_t out, QP_PROTOCOL_VERSION. */
#define QP_GET_VERSION 115
/* 116: QpLanguageData in: the editor's program folder and interface language. */
#define QP_SET_LANGUAGE 116
/* 117: QpFormat in: the document's format. */
#define QP_SET_FORMAT 117
/* 121: QpSettingsWindowData: create the settings window inside the dialog; the window is
 * written to *settingsWindow (null: the plug-in has no settings window). */
#define QP_CREATE_SETTINGS_WINDOW 121
/* 122: int32_t out, non-zero when the plug-in has a settings window to show. */
#define QP_HAS_SETTINGS 122
/* 123: CcComponentRef in, a state stream: load the settings from it. */
#define QP_LOAD_STATE 123
/* 124: CcComponentRef in, a state stream: save the settings into it. */
#define QP_SAVE_STATE 124
/* 125: int32_t out, the number of factory presets. */
#define QP_PRESET_COUNT 125
/* 126: QpPresetName: the name of a factory preset, zero-terminated, cut to the buffer. */
#define QP_PRESET_NAME 126
/* 127: QpPresetSelect in: select a factory preset. */
#define QP_SELECT_PRESET 127
/* 128: double out, the length of the output over the length of the input. */
#define QP_LENGTH_RATIO 128
/* 129: QpText: the display name, zero-terminated, cut to the buffer. */
#define QP_DISPLAY_NAME 129
/* 130: QpText: the menu entries, separated by "\n"; each is a menu path (ending with "\"
 * when the display name is to be appended) and may end with "[n]", a factory preset to
 * select. A buffer too small for the whole text gets an empty text and QP_BAD_DATA. */
#define QP_MENU_TEXT 130
/* 135: CcClassKey out, the plug-in's own class key (a server also makes the plug-in for it). */
#define QP_CLASS_KEY 135
/* 136: CcComponentRef in, the view's host object (kept, never deleted by the plug-in). */
#define QP_ATTACH_HOST 136

/* 140: int32_t in, the length in frames of the section the instance serves (>= 0). */
#define QP_SET_SECTION_LENGTH 140
/* 141: no data (size 0): a render pass starts at the section's beginning. */
#define QP_RESET 141
/* 142: QpProcessData: process a block of interleaved float samples. */
#define QP_PROCESS 142
/* 143: QpResizedData: process a block of an effect whose length ratio is not 1 (see above).
 * The block's input frames are taken whole; output receives the frames that are ready, at
 * most outputSize, and outputFrames says how many. outputSize must be at least
 * ceil(frames x ratio) + QP_RESIZED_SLACK (for an effect that neither changes the length
 * nor looks ahead: frames), else the call answers QP_BAD_DATA and takes
 * nothing; a block that reaches past the section's end is QP_BAD_DATA too. */
#define QP_PROCESS_RESIZED 143
#define QP_RESIZED_SLACK 4096

/* Methods of the editor's state stream object (class key QP_STATE_STREAM_KEY_INIT), called
 * through the reference's call function with a QpStreamData block. */
#define QP_STREAM_READ 301  /* read up to size bytes at the stream position; done = count read */
#define QP_STREAM_WRITE 302 /* write size bytes at the stream position; done = count written */

/* Methods of the view's host object (class key QP_VIEW_HOST_KEY_INIT), handed to a plug-in
 * with method 136 and called through the reference's call function. They tell the plug-in
 * what it will process, so that it may look at its input first (normalize reads the peak):
 *   QP_HOST_FORMAT     QpFormat out: the document's format.
 *   QP_HOST_SELECTION  QpHostSelection out: the selection the plug-in is run on; frames 0
 *                      when the host offers no samples (re-tuning an applied instance).
 *   QP_HOST_READ       QpHostRead: frames x channels interleaved float samples of the
 *                      selection from frame position of it, as they are before the plug-in;
 *                      done says how many frames were read (fewer at the selection's end).
 * A host may be called from any thread; it is valid until the plug-in is given another one
 * (a null reference detaches it), which the editor does before the host goes. */
#define QP_HOST_FORMAT 401
#define QP_HOST_SELECTION 402
#define QP_HOST_READ 403

/* ---- Data blocks ---- */

typedef struct QpFormat {      /* 12 bytes */
    int32_t sampleRate;        /* frames per second, 1 ... 768000 */
    int32_t channels;          /* 1 ... 64 */
    int32_t bitsPerSample;     /* of the document; processing is always in float */
} QpFormat;

typedef struct QpLanguageData { /* 24 bytes */
    const char* programFolder;
    const char* language;       /* e.g. "eng" */
    int32_t reserved[2];
} QpLanguageData;

typedef struct QpSettingsWindowData { /* 24 bytes */
    void* dialog;
    void** settingsWindow;
    int32_t reserved[2];
} QpSettingsWindowData;

typedef struct QpPresetName {  /* 24 bytes */
    int32_t index;
    int32_t reserved;
    char* text;
    int32_t size;              /* bytes at text, the terminating zero included */
    int32_t reserved2;
} QpPresetName;

typedef struct QpPresetSelect { /* 8 bytes */
    int32_t index;
    int32_t reserved;
} QpPresetSelect;

typedef struct QpText {        /* 16 bytes */
    char* text;
    int32_t size;              /* bytes at text, the terminating zero included */
    int32_t reserved;
} QpText;

typedef struct QpProcessData { /* 24 bytes */
    const float* input;        /* frames x channels interleaved samples */
    float* output;             /* may equal input (in place) */
    int32_t frames;            /* >= 0 */
    int32_t position;          /* frame position of the block's first frame in the section */
} QpProcessData;

typedef struct QpResizedData { /* 32 bytes */
    const float* input;        /* frames x channels interleaved samples */
    float* output;             /* outputSize x channels; must not overlap input */
    int32_t frames;            /* input frames, >= 0 */
    int32_t position;          /* input frame position of the block's first frame */
    int32_t outputSize;        /* room at output, in frames */
    int32_t outputFrames;      /* out: frames written to output */
} QpResizedData;

typedef struct QpStreamData {  /* 16 bytes */
    void* bytes;
    int32_t size;
    int32_t done;
} QpStreamData;

typedef struct QpHostSelection { /* 8 bytes */
    int32_t start;             /* the selection's first frame in the document */
    int32_t frames;            /* its length in frames */
} QpHostSelection;

typedef struct QpHostRead {    /* 24 bytes */
    float* samples;            /* room for frames x channels samples */
    int32_t position;          /* first frame to read, counted from the selection's start */
    int32_t frames;            /* frames asked for, >= 0 */
    int32_t done;              /* out: frames read */
    int32_t reserved;
} QpHostRead;

#ifdef __cplusplus
}

static_assert(sizeof(QpFormat) == 12, "the format record keeps its 12 bytes");
static_assert(sizeof(QpLanguageData) == 24);
static_assert(sizeof(QpSettingsWindowData) == 24);
static_assert(sizeof(QpPresetName) == 24);
static_assert(sizeof(QpPresetSelect) == 8);
static_assert(sizeof(QpText) == 16);
static_assert(sizeof(QpProcessData) == 24);
static_assert(sizeof(QpResizedData) == 32);
static_assert(sizeof(QpStreamData) == 16);
static_assert(sizeof(QpHostSelection) == 8);
static_assert(sizeof(QpHostRead) == 24);
#endif

#endif
