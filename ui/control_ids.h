// The control ids of the setup's dialog templates, shared by the templates (windres reads
// this file too: plain #defines only), the dialogs' code and the programs that drive them.
// OK and Cancel buttons are IDOK and IDCANCEL, so that Enter and Escape reach them.
#pragma once

// MSGBOX: the box's buttons are numbered, one after the other, since their labels vary
// from box to box.
#define MSGBOX_BUTTON1 101
#define MSGBOX_BUTTON2 102
#define MSGBOX_BUTTON3 103
#define MSGBOX_GROUP 10
#define MSGBOX_ICON 11
#define MSGBOX_TEXT 12

// LICENSE
#define LICENCE_ACCEPT IDOK
#define LICENCE_DECLINE IDCANCEL
#define LICENCE_TEXT 101

// DIRS: each row's "Change ..." button is its folder's edit + 1.
#define DIRS_PROGRAM_FOLDER 10
#define DIRS_CHANGE_PROGRAM_FOLDER 11
#define DIRS_DATA_FOLDER 20
#define DIRS_CHANGE_DATA_FOLDER 21

// PROGRESS2: the bar that each file steps; its button is IDCANCEL.
#define PROGRESS_BAR 102
