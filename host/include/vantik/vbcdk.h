/*
 * vbcdk.h: the host's control development kit, the C interface between the
 * visual programming host and the control modules it loads.
 *
 * A control module registers a control model with VBREGISTERMODEL from its
 * VBINITCC entry; the host then sends every message of a control window to the
 * model's control procedure and answers the VB* calls below. The records the
 * host reads (model, property list, property and event records) are
 * byte-packed, with near addresses given as 16-bit offsets into the module's
 * automatic data segment and the control procedure as a far procedure address
 * (win16.h) that the platform resolves.
 *
 * Failures are results: a call on an unknown control handle, a property index
 * outside the control's list or a value the property refuses returns an error
 * code other than 0 and leaves every destination as it was.
 */
#ifndef VANTIK_VBCDK_H
#define VANTIK_VBCDK_H

#include "vantik/win16.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef DWORD HCTL; /* the host's handle of one control, opaque to the control */
typedef DWORD HSZ;  /* a string handle: owned by whoever received it */
typedef int16_t ERR;

#define VB_OK 0
#define VB_ERR_BAD_CONTROL 1
#define VB_ERR_BAD_PROPERTY 2
#define VB_ERR_BAD_VALUE 3

/* Host version a model is written for. */
#define VB_VERSION 0x0300

/* Messages the host sends to a control procedure. */
#define VBM_PROPCHANGED 0x1005 /* a property was stored; wp = its index */
#define VBM_PROPPOPUP 0x1009   /* a property's pop-up was asked for; wp = its index */
#define VBM_QUERYINFO 0x1023   /* the host asks the control for its info word */

/* Property record flags: data type in the low byte, flags above. */
#define PF_TYPE_MASK 0x000000FFL
#define DT_SHORT 0x02L
#define DT_BOOL 0x04L
#define DT_ENUM 0x06L
#define PF_fSetData 0x00000200L  /* the host stores a set value at offsetData */
#define PF_fSetMsg 0x00000400L   /* ... and then sends VBM_PROPCHANGED */
#define PF_fGetData 0x00002000L  /* the host reads the value at offsetData */
#define PF_fSaveData 0x00010000L /* saved with the form, restored on load */

/* A standard property the host implements itself appears in a property list
 * as the complement of the host's number for it (0xFFFF - n). */
#define VB_STDPROP(n) ((WORD)(0xFFFFu - (WORD)(n)))
#define VBSP_NAME 0
#define VBSP_INDEX 1
#define VBSP_HWND 2
#define VBSP_LEFT 5
#define VBSP_TOP 6
#define VBSP_WIDTH 7
#define VBSP_HEIGHT 8
#define VBSP_ENABLED 9
#define VBSP_VISIBLE 10
#define VBSP_CAPTION 12

#pragma pack(push, 1)

typedef struct tagPROPINFO {
  WORD npszName;     /* near address of the name */
  DWORD fl;          /* type and flags */
  BYTE offsetData;   /* offset of the value in the per-control data area */
  BYTE infoData;
  LONG dataDefault;
  WORD npszEnumList; /* near address of the value texts, or 0 */
  BYTE enumMax;      /* largest value of an enumerated property */
} PROPINFO;

typedef struct tagEVENTINFO {
  WORD npszName;
  WORD cParms;
  WORD cwParms;
  WORD npParmTypes;
  WORD npszParmProf;
  DWORD fl;
} EVENTINFO;

typedef struct tagMODEL {
  WORD usVersion;
  DWORD fl;
  FARPROC pctlproc;
  WORD fsClassStyle;
  DWORD flWndStyle;
  WORD cbCtlExtra;
  WORD idBmpPalette;
  WORD npszDefCtlName;
  WORD npszClassName;
  WORD npszParentClassName;
  WORD npproplist;  /* near address of the property list: WORD entries ending in 0 */
  WORD npeventlist; /* near address of the event list: WORD entries ending in 0 */
  BYTE nDefProp;
  BYTE nDefEvent;
  BYTE nValueProp;
  WORD usCtlVersion;
} MODEL;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(PROPINFO) == 15, "PROPINFO is the host's 15-byte record");
static_assert(sizeof(MODEL) == 35, "MODEL is the host's 35-byte record");
#endif

/* The control procedure a model names. */
typedef LONG (*CTLPROC_NATIVE)(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
/* A module's registration entry, exported as VBINITCC: the host calls it
 * once after loading the module (usVersion VB_VERSION, fRuntime 0 while
 * designing); nonzero when the module's classes are registered. */
typedef BOOL (*VBINITCC_NATIVE)(WORD usVersion, BOOL fRuntime);

/* Registers a model; nonzero on success. lpmodel points into the automatic
 * data segment of module hmodDLL. A malformed model is refused with 0. */
BOOL VBREGISTERMODEL(HANDLE hmodDLL, const MODEL *lpmodel);
LONG VBDEFCONTROLPROC(HCTL hctl, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
/* Stores the property's current value at pdata: 16 bits for integers,
 * Booleans (True -1, False 0) and the standard Enabled/Visible (1 or 0) and
 * positions (twips), one byte widened to 16 bits for enumerated values, and
 * a new string handle (HSZ) for Caption, which the caller releases with
 * VBDESTROYHSZ. */
ERR VBGETCONTROLPROPERTY(HCTL hctl, UINT iProp, void *pdata);
/* Stores a value without sending VBM_PROPCHANGED. A text property (Caption,
 * Name) takes a string handle, whose text is copied; the handle stays the
 * caller's. A Boolean stores any nonzero value as True (-1). */
ERR VBSETCONTROLPROPERTY(HCTL hctl, UINT iProp, LONG data);
/* A new string handle holding a copy of lpsz (NULL: an empty text); the
 * caller owns it and releases it with VBDESTROYHSZ. 0 if out of handles. */
HSZ VBCREATEHSZ(LPCSTR lpsz);
/* The text of a string handle, zero-terminated, valid until VBUNLOCKHSZ;
 * NULL for an unknown handle. */
LPSTR VBLOCKHSZ(HSZ hsz);
void VBUNLOCKHSZ(HSZ hsz);
void VBDESTROYHSZ(HSZ hsz);
/* Runs the dialog template lpszTemplateName of module hinst modally, owned by
 * the form of the control whose procedure is running (else the newest form),
 * and returns DialogBoxParam's result. */
int16_t VBDIALOGBOXPARAM(HANDLE hinst, LPCSTR lpszTemplateName, FARPROC lpDialogFunc, LONG lp);

#ifdef __cplusplus
}
#endif

#endif /* VANTIK_VBCDK_H */
