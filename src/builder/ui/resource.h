// Resource, command and control IDs of packsmith.exe. Every control ID is unique across the main
// window and its three pages, so a control can be found by its ID alone (the end-to-end tests do
// that); menu entries and toolbar buttons of the same command share one ID.
#pragma once

#define IDI_PACKSMITH 1

// Commands: menu entries and toolbar buttons
#define IDM_NEW 100
#define IDM_OPEN 101
#define IDM_SAVE 102
#define IDM_SAVEAS 103
#define IDM_CLOSE 104
#define IDM_EXIT 105
#define IDM_DEPLOY 106
#define IDM_MODE_SFX 107
#define IDM_MODE_FILES 108
#define IDM_SETTINGS 109
#define IDM_HELP 110
#define IDM_KNOWN_ISSUES 111
#define IDM_COMPRESSION_SMALL 112
#define IDM_COMPRESSION_FAST 113
#define IDM_RECENT_FIRST 121 /* "Recent 1" .. "Recent 9": 121 .. 129 */

// The window's own controls
#define IDC_TOOLBAR 300
#define IDC_STATUSBAR 301
#define IDC_PROGRESSBAR1 302
#define IDC_NOTEBOOK 303 /* the tab control of the three pages */
#define IDC_BITBTN19 304 /* the editor's small close button */
#define IDC_ACTIVITY 305 /* the start-up activity indicator */
#define IDC_PLEASEWAIT 306
#define IDC_PAGE_DETAILS 310 /* the page containers */
#define IDC_PAGE_FILES 311
#define IDC_PAGE_REGISTRY 312

// "Setup Details"
#define IDC_APPLICATION_GROUP 400
#define IDC_EDIT2 401 /* "Company/Developer:" */
#define IDC_EDIT3 402 /* "Program Name:" */
#define IDC_EDIT4 403 /* "Version:" */
#define IDC_SHAPE1 404 /* required-field markers */
#define IDC_SHAPE4 405
#define IDC_SHAPE5 406
#define IDC_IMAGEEDIT1 407 /* "Company Logo:" */
#define IDC_IMAGEEDIT1_BUTTON 408
#define IDC_IMAGE1 409 /* logo preview */
#define IDC_IMAGEEDIT2 410 /* "Application Icon:" */
#define IDC_IMAGEEDIT2_BUTTON 411
#define IDC_IMAGE2 412 /* icon preview */
#define IDC_AGREEMENTEDIT1 413 /* "Agreement Text:" */
#define IDC_AGREEMENTEDIT1_BUTTON 414
#define IDC_EDIT5 415 /* "Feedback Email or URL:" */
#define IDC_GROUPS_GROUP 416
#define IDC_LISTBOX11 417 /* install groups */
#define IDC_BITBTN7 418 /* "Add group..." */
#define IDC_BITBTN8 419 /* "Edit group..." */
#define IDC_BITBTN9 420 /* "Delete group" */
#define IDC_COPYRIGHTEDIT 421 /* "Copyright:" */
#define IDC_INSTALL_FOR 422 /* "Install for:" */
#define IDC_PROGRAM64 423 /* "64-bit program" */
#define IDC_INSTALL_FOR_HELP 424 /* why Current user rules out HKEY_LOCAL_MACHINE values */
#define IDC_DETAILS_LABEL_FIRST 430 /* the captions of the fields, 430 .. 439 */

// "Setup Files"
#define IDC_DIRECTORYOUTLINE1 500 /* folder tree */
#define IDC_COMBOBOXEX1 501 /* drive list */
#define IDC_FILELIST1 502 /* files of the tree's folder */
#define IDC_BITBTN10 503 /* "Include selected file" */
#define IDC_GROUP_GROUP 504 /* " Associated Group " */
#define IDC_COMBOBOX2 505
#define IDC_TARGET_GROUP 506 /* " Target Options " */
#define IDC_RADIOBUTTON1 507
#define IDC_RADIOBUTTON2 508
#define IDC_RADIOBUTTON3 509
#define IDC_RADIOBUTTON4 510
#define IDC_EDIT8_LABEL 511
#define IDC_EDIT8 512 /* "Sub folder(s):" */
#define IDC_FILES_GROUP 513 /* " Files to include " */
#define IDC_LISTBOX1 514
#define IDC_BITBTN11 515 /* "Add file" */
#define IDC_BITBTN4 516 /* "Edit file..." */
#define IDC_BITBTN16 517 /* "Add file association..." */
#define IDC_BITBTN3 518 /* "Remove file from list" */
#define IDC_ASSOC_GROUP 519 /* " Associations " */
#define IDC_LISTBOX4 520
#define IDC_BITBTN17 521 /* "Remove association" */
#define IDC_LABEL6 522 /* association counter */

// "Registry Keys"
#define IDC_BITBTN1 600 /* add or store */
#define IDC_COMBOBOX1_LABEL 601
#define IDC_COMBOBOX1 602 /* "Root Key:" */
#define IDC_EDIT1_LABEL 603
#define IDC_EDIT1 604 /* "Key:" */
#define IDC_EDIT6_LABEL 605
#define IDC_EDIT6 606 /* "Name:" */
#define IDC_EDIT7_LABEL 607
#define IDC_EDIT7 608 /* "Value:" */
#define IDC_TYPES_GROUP 609 /* " Value Types " */
#define IDC_RADIOBUTTON5 610
#define IDC_RADIOBUTTON6 611
#define IDC_RADIOBUTTON7 612
#define IDC_REGISTRY_GROUP 613 /* " Registry keys to include " */
#define IDC_LISTBOX2 614
#define IDC_BITBTN2 615 /* "Edit Key" */
#define IDC_BITBTN6 616 /* "Delete Key" */
#define IDC_BITBTN12 617 /* "Cancel Edit" */
