// Every menu command and dialog control id of the viewer, in one list. Plain macros, so that
// the resource compiler reads the same numbers as the C++ code.
#pragma once

// "MainMenu"
#define CMD_OPEN 101
#define CMD_SAVE_AS 103
#define CMD_OPEN_BMP 105
#define CMD_EXIT 106
#define CMD_COPY 107
#define CMD_PASTE 108
#define CMD_COPY_TO_HV 109
#define CMD_VIEW 111
#define CMD_PALETTE 112
#define CMD_HEADER 120
#define CMD_ABOUT 121

// The single items of the busy menus; 113 and 114 pause and resume a run.
#define CMD_BUSY_LOADING 113
#define CMD_BUSY_SAVING 114
#define CMD_BUSY_DECREASING 115
#define CMD_BUSY_COPYING 116
#define CMD_BUSY_PASTING 117
#define CMD_BUSY_COPYING_TO_HV 118

// "ViewDialog"
#define IDC_VIEW_ZOOM 101
#define IDC_VIEW_ASPECT_X 102
#define IDC_VIEW_ASPECT_Y 103
#define IDC_VIEW_DEFAULT 104
#define IDC_VIEW_ADJUST_GROUP 105
#define IDC_VIEW_SHRINK 106
#define IDC_VIEW_ENLARGE 107
#define IDC_VIEW_ELIMINATION_GROUP 108
#define IDC_VIEW_BLACK_ON_WHITE 109
#define IDC_VIEW_COLOR_ON_COLOR 110
#define IDC_VIEW_WHITE_ON_BLACK 111

// "SaveHeaderDialog"
#define IDC_SAVE_FILE 100
#define IDC_SAVE_ARTIST 101
#define IDC_SAVE_TITLE 102
#define IDC_SAVE_NUMBER 103
#define IDC_SAVE_ASPECT_X 104
#define IDC_SAVE_ASPECT_Y 105
#define IDC_SAVE_COMMENT 106
#define IDC_SAVE_DEPTH_GROUP 107
#define IDC_SAVE_DEPTH_8 108
#define IDC_SAVE_DEPTH_15 109
#define IDC_SAVE_DEPTH_24 110
#define IDC_SAVE_FORMAT_GROUP 111
#define IDC_SAVE_FORMAT_Z5SS 112
#define IDC_SAVE_FORMAT_Z5SF 113
#define IDC_SAVE_FORMAT_2 114
#define IDC_SAVE_FORMAT_3 115

// "LoadHeaderDialog"
#define IDC_LOAD_ARTIST 100
#define IDC_LOAD_SUBTITLE 101
#define IDC_LOAD_TITLE 102
#define IDC_LOAD_SAVER 103
#define IDC_LOAD_NUMBER 104
#define IDC_LOAD_WIDTH 105
#define IDC_LOAD_HEIGHT 106
#define IDC_LOAD_ASPECT_X 107
#define IDC_LOAD_ASPECT_Y 108
#define IDC_LOAD_DEPTH 109
#define IDC_LOAD_YEAR 110
#define IDC_LOAD_MONTH 111
#define IDC_LOAD_DAY 112
#define IDC_LOAD_HOUR 113
#define IDC_LOAD_MINUTE 114
#define IDC_LOAD_SECOND 115
#define IDC_LOAD_COMMENT 116

// Ok and Cancel are the system's IDOK (1) and IDCANCEL (2).
