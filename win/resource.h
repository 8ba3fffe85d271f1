// Resource identifiers of the Windows program. The main dialog's ids are
// app/dialog_controls.h's ControlId, spelled here for the resource compiler
// (a test holds the two together).
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_NELVARIN_DIALOG 102
#define IDD_PROGRESS 103
#define IDR_MAINFRAME 128
#define IDB_MAKER_LINK 129
#define IDB_DEVELOPER_LINK 130

// The main dialog's context menu.
#define IDM_UNDO_LAST_RUN 32771
#define IDM_MONTH_PAGE 32772
// The month question's menu: this id plus the month's position.
#define IDM_MONTH_FIRST 33000

// Main dialog (template 102).
#define IDC_SELECT 1000
#define IDC_ATS_FOLDER 1001
#define IDC_DEBUG_BUTTON 1002
#define IDC_SHOW_PDF 1003
#define IDC_DEBUG 1004
#define IDC_ABOUT 1005
#define IDC_PER_REPORT_CSV 1006
#define IDC_ATS_PAIRING 1007
#define IDC_RENAME_NUMBER 1008
#define IDC_RENAME_DATETIME 1009
#define IDC_RENAME_KEEP 1010
#define IDC_DUPLICATE_BRANCH 1011
#define IDC_DUPLICATE_DURATION 1012

// About box (template 100).
#define IDC_MAKER_LINK 1000
#define IDC_DEVELOPER_LINK 1002

// Progress window (template 103).
#define IDC_PROGRESS_TEXT 1100
#define IDC_PROGRESS_BAR 1101

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
