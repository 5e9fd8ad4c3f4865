// Identifiers of the program's resources: string numbers, dialog templates, controls,
// bitmaps and icons. The English Brenk.rc is the one source of these numbers; every
// language library carries exactly the same string and dialog identifiers.
#pragma once

#ifndef IDC_STATIC
// Number for controls that are not looked up, so several in one dialog may share it. The guard is
// needed because Windows headers may define the name too.
#define IDC_STATIC (-1)
#endif

// ---- Strings ---------------------------------------------------------------------------
#define IDS_LANGUAGE_NAME 2
// A string number is the lookup key in the loaded language library: renumbering one here alone
// shows another text or none.
#define IDS_YES 4
#define IDS_NO 5
#define IDS_OK 6
#define IDS_CANCEL 7
#define IDS_CONTINUE 8
#define IDS_RETRY 9
#define IDS_ALL_FILES 14
#define IDS_AUDIO_FILES 15
#define IDS_PHOTO_FILES 17
#define IDS_CLOSE 18
#define IDS_STOP 19
#define IDS_BLANK 23
#define IDS_NOT_READY 30
#define IDS_BUSY 36
#define IDS_FREE_ON 81
#define IDS_FILES_FOLDERS 82
#define IDS_ENTRIES 83
#define IDS_SELECTED 84
#define IDS_TRACKS 85
#define IDS_ADDING 91
#define IDS_DELETING 92
#define IDS_REPARENTING 93
#define IDS_SCANNING 94
#define IDS_EJECTING 97
#define IDS_READING_DRIVE 99
#define IDS_RECOGNIZING_DISC 101
#define IDS_TESTING 103
#define IDS_RECORDING 104
#define IDS_INITIALIZING 106
#define IDS_AUDIO_FILE_COUNT 107
#define IDS_VERIFYING_AUDIO 109
#define IDS_FILES_SCANNED 121
#define IDS_PHOTO_COUNT 127
#define IDS_VERIFYING_PHOTOS 128
#define IDS_SWITCHING_LANGUAGE 129
#define IDS_CANCELED 131
#define IDS_COMPLETED 132
#define IDS_PARTLY_COMPLETED 133
#define IDS_FAILED_WHILE 134
#define IDS_RECORD_BUTTON 145
#define IDS_DISC_INFO_PROBLEM 164
#define IDS_ERROR 166
// Windows stores string resources in blocks of 16: 193 is entry 1 of block 13 (193 / 16 + 1),
// together with 194 and 196.
#define IDS_NO_SPACE 193
#define IDS_INVALID_PARAMETER 194
#define IDS_NOT_FOUND 196
#define IDS_CMD_REFRESH 308
#define IDS_CMD_PLAY 310
#define IDS_CMD_ADD_FILES 317
#define IDS_CMD_ADD_PHOTO 318
#define IDS_CMD_SCAN_PHOTO 319
#define IDS_CMD_REMOVE 320
#define IDS_CMD_EXPLORE_DISC 321
#define IDS_CMD_ABOUT 322
#define IDS_CMD_ADD_FROM_CAMERA 323
#define IDS_CMD_PHOTO_FOLDER 324
#define IDS_CMD_PREVIEW 325
#define IDS_CMD_ADD_AUDIO 326
#define IDS_CMD_SCAN_AUDIO 327
#define IDS_CMD_ALBUM_FOLDER 328
#define IDS_CMD_ROTATE_CW 329
#define IDS_CMD_ROTATE_CCW 330
#define IDS_MSG_INIT_ERROR 401
#define IDS_MSG_WINDOWS_TOO_OLD 405
#define IDS_MSG_ABANDON_ENTRIES 407
#define IDS_MSG_SKIPPED_FILES 413
#define IDS_MSG_NO_CAMERA 426
#define IDS_MSG_DISC_EMPTY 427
#define IDS_MSG_SWAP_BUILD 428
#define IDS_MSG_DRIVE_NOT_READY 429
#define IDS_MSG_INVALID_DISC 430
#define IDS_COL_SOURCE 571
#define IDS_COL_DESTINATION 572
#define IDS_COL_COUNTS_SIZE 573
#define IDS_COL_PHOTO_FILE 591
#define IDS_COL_PHOTO_ON_DISC 592
#define IDS_COL_PHOTO_SIZE 593
#define IDS_COL_AUDIO_FILE 601
#define IDS_COL_ALBUM_ON_DISC 602
#define IDS_COL_AUDIO_SIZE 603
// The photo run ends at 613 and the audio run starts at 615, so only 614 is left to extend the
// photo columns in sequence.
#define IDS_COL_FOUND_PHOTO 611
#define IDS_COL_FOUND_PHOTO_FOLDER 612
#define IDS_COL_FOUND_PHOTO_TYPE 613
#define IDS_COL_FOUND_AUDIO 615
#define IDS_COL_FOUND_AUDIO_FOLDER 616
#define IDS_COL_FOUND_AUDIO_TYPE 617

// Texts the program shows that carry no number of their own elsewhere; numbered here so
// that every language can translate them.
#define IDS_PHASE_POWER_CALIBRATION 110
// The phase texts fill 110 to 117, between IDS_VERIFYING_AUDIO, 109, and IDS_FILES_SCANNED, 121;
// 118 to 120 are unused in this list.
#define IDS_PHASE_LEAD_IN 111
#define IDS_PHASE_SYNC_CACHE 112
#define IDS_PHASE_LEAD_OUT 113
#define IDS_PHASE_TERMINATING 114
#define IDS_PHASE_ERASING 115
#define IDS_PHASE_ZONE 116
#define IDS_PHASE_TRACK 117
// These follow IDS_MSG_INVALID_DISC, 430. Message numbers stand in two places, so look at both
// before taking the next one.
#define IDS_MSG_DRIVE_NOT_FOUND 431
#define IDS_MSG_NOT_A_RECORDER 432

// ---- Dialog templates ------------------------------------------------------------------
#define IDD_ADD_FILES_PANEL 101
// Dialogs, bitmaps and strings are separate resource types and may share a number: 116 is both
// IDD_PROGRESS and IDB_ABOUT_PALETTE, 158 both IDD_WELCOME and IDB_HEADER.
#define IDD_ABOUT 107
#define IDD_SPLASH 108
#define IDD_PROGRESS 116
#define IDD_PHOTO_FOLDER 148
#define IDD_WELCOME 158
#define IDD_DATA_PAGE 161
#define IDD_FINISH 163
#define IDD_RECORDING 164
#define IDD_MESSAGE 171
#define IDD_PHOTO_PAGE 172
#define IDD_ADD_PHOTO_PANEL 173
#define IDD_AUDIO_PAGE 174
#define IDD_SEARCH_PHOTO 175
#define IDD_ALBUM_FOLDER 176
#define IDD_ADD_AUDIO_PANEL 177
#define IDD_SEARCH_AUDIO 178

// ---- Bitmaps and icons -----------------------------------------------------------------
#define IDB_ABOUT_PALETTE 116
#define IDB_WATERMARK 156
#define IDB_HEADER 158
#define IDB_WATERMARK_PALETTE 171
#define IDB_HEADER_PALETTE 172
#define IDB_TOOLBAR 904
#define IDB_TOOLBAR_DISABLED 906
#define IDI_BRENK 5001

// Images of the 24-pixel toolbar strips.
#define IMG_ABOUT 0
// An index is a position in the strip, counted from 0, so these numbers must follow the order of
// the images in the bitmap: at 24 pixels each, IMG_ROTATE_CW, 11, starts at pixel 264. An image
// inserted in the middle shifts those behind it.
#define IMG_EXPLORE_DISC 1
#define IMG_ADD_FILES 2
#define IMG_REMOVE 3
#define IMG_REFRESH 4
#define IMG_ADD_PHOTO 5
#define IMG_ADD_FROM_CAMERA 6
#define IMG_SCAN_PHOTO 7
#define IMG_DISC_FOLDER 8
// Indexes 9 and 10 have no name here but still take up their places in the strip.
#define IMG_ROTATE_CW 11
#define IMG_ROTATE_CCW 12
#define IMG_PREVIEW 13
#define IMG_ADD_AUDIO 14
#define IMG_SCAN_AUDIO 15
#define IMG_PLAY 16
// One more than the highest index, 16, so it counts the two unnamed places as well; it has to grow
// with an image added at the end.
#define IMG_COUNT 17

// ---- Controls --------------------------------------------------------------------------
// Buttons of the message box (left to right: 4, 3, 1309) and of the progress dialog.
#define IDC_MSG_BUTTON_LEFT 4
// 3 and 4 are also the values of the Windows names IDABORT and IDRETRY, so a test against those
// would match these buttons too.
#define IDC_MSG_BUTTON_MIDDLE 3
#define IDC_MSG_BUTTON_RIGHT 1309
#define IDC_MSG_ICON 1270
#define IDC_MSG_EDIT 1311
#define IDC_MSG_TEXT 1312
// A control number has to be unique only within its dialog, so this may equal
// IDC_MSG_BUTTON_MIDDLE; code serving both dialogs cannot tell the two apart by number.
#define IDC_PROGRESS_CONTINUE 3

#define IDC_PICTURE 1032
#define IDC_DESCRIPTION 1021
#define IDC_ENGINE_LINES 1022
#define IDC_VERSION_LINE 1044

#define IDC_PROGRESS_BAR 1031
#define IDC_PROGRESS_TEXT 1046
#define IDC_ANIMATION 1047
#define IDC_PERCENT 1140
#define IDC_ANIMATION_TEXT 1272

// Welcome and finish pages.
#define IDC_WELCOME_TITLE 1280
#define IDC_TASK_PHOTOS 1281
#define IDC_TASK_MUSIC 1278
#define IDC_TASK_MY_DOCUMENTS 1277
#define IDC_TASK_DATA 1279
#define IDC_LEARN_MORE 1282
#define IDC_DOWNLOAD_MUSIC 1284
#define IDC_LANGUAGE 1345
#define IDC_TOOLBAR_PLACE 1163
#define IDC_BOTTOM_HINT 1283
#define IDC_FINISH_TITLE 1250
// Shares 1282 with IDC_LEARN_MORE, so the two must not stand on the same page: GetDlgItem would
// find just one of them.
#define IDC_FINISH_DETAIL 1282
// WM_COMMAND carries a control number in 16 bits, so even large ones like this must stay below
// 65536.
#define IDC_DRIVE_LINE 31433
#define IDC_PAGE_TOOLBAR 9006

// Recording page.
#define IDC_STATUS_LINE 1097
#define IDC_ACTIVITY 1187
#define IDC_OPERATION_TITLE 1064
#define IDC_RECORD_ICON 1284

// Content pages.
#define IDC_COMPILE_LIST 1279
#define IDC_CLOSE_DISC 1319
#define IDC_SUMMARY 1156
#define IDC_FILL_FRAME 1291
#define IDC_FILL_BAR 1292
// 1187 is also IDC_ACTIVITY of the recording page, so a lookup needs the window of the right page,
// not just the number.
#define IDC_FREE_SPACE 1187
#define IDC_HINT_MY_DOCUMENTS 1281
#define IDC_HINT_DATA 1282
#define IDC_HINT_PHOTO 1350
#define IDC_HINT_AUDIO 1354
#define IDC_PREVIEW_PANE 1352

// Add panels, folder-on-disc and search dialogs.
#define IDC_ADD 1212
#define IDC_SEPARATOR 1091
#define IDC_PC_FOLDER 1223
#define IDC_CHOSEN 1222
#define IDC_PREVIEW_CHECK 1217
#define IDC_DISC_FOLDER 1351
#define IDC_SEARCH_DRIVE 1355
#define IDC_SEARCH 1213
#define IDC_PHOTO_RESULTS 1356
#define IDC_AUDIO_RESULTS 1360
#define IDC_SCANNING 1357
#define IDC_COUNTS 1358
#define IDC_DISC_FOLDER_LABEL 1359
#define IDC_SIZE_GRIP 9012
