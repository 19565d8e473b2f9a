/* Resource and control ids of Tarnwick.exe.
 *
 * Read by windres and by C++ code alike, the headless tests included, so this
 * header holds plain #defines only and must not pull in windows.h. */
#ifndef TARNWICK_RES_RESOURCE_H
#define TARNWICK_RES_RESOURCE_H

/* Dialog templates and the icon */
#define IDD_MAIN_DIALOG   102
#define IDR_MAINFRAME     130
#define IDD_PASSWORD      131

/* Main dialog (102); its pack button is IDOK */
#define IDC_ADD_FOLDER    1000
#define IDC_EXIT          1002
#define IDC_PACK_NAME     1003
#define IDC_CLEAR_LIST    1004
#define IDC_FILE_LIST     1006
#define IDC_ADD_FILES     1007
#define IDC_DELETE_FILES  1008
#define IDC_BROWSE_ROOT   1009
#define IDC_ROOT_DIR      1010

/* Password dialog (131); its buttons are IDOK and IDCANCEL */
#define IDC_PASSWORD      1012

/* Windows headers define these; portable code gets the same values here.
 * The spelling matches winuser.h, so including both in either order is a
 * harmless identical redefinition. */
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#ifdef RC_INVOKED
/* Predefined control classes by atom, the form Windows' own templates carry.
 * windres would store a quoted class name as an upper-cased string. */
#define RC_CLASS_BUTTON   0x0080
#define RC_CLASS_EDIT     0x0081
#define RC_CLASS_STATIC   0x0082
#define RC_CLASS_LISTBOX  0x0083
#endif

#endif /* TARNWICK_RES_RESOURCE_H */
