// Resource and control IDs of the installer window. Every control ID is unique across the whole
// window (frame and all thirteen pages), so a control can be found by its ID alone; the test
// driver relies on that. Page p's container window carries the ID IDD_PAGE_FIRST + p.
#pragma once

// Icons and templates
#define IDI_SETUP 1
#define IDD_WIZARD 100
#define IDD_PAGE_FIRST 200
#define IDD_PAGE_WELCOME 200
#define IDD_PAGE_LICENSE 201
#define IDD_PAGE_LOCATION 202
#define IDD_PAGE_TYPE 203
#define IDD_PAGE_FOLDER 204
#define IDD_PAGE_ASSOCIATIONS 205
#define IDD_PAGE_SUMMARY 206
#define IDD_PAGE_INSTALL 207
#define IDD_PAGE_FINISHED 208
#define IDD_PAGE_UNWELCOME 209
#define IDD_PAGE_UNFEEDBACK 210
#define IDD_PAGE_UNINSTALL 211
#define IDD_PAGE_UNFINISHED 212
#define QH_PAGE_COUNT 13

// Frame: the buttons below the pages, the heading band and its gradient strip
#define IDC_BUTTON1 1001 /* "Cancel" */
#define IDC_BUTTON2 1002 /* "Next" / "Finish" */
#define IDC_BUTTON3 1003 /* "Back" */
#define IDC_HEADING 1004
#define IDC_IMAGE1 1005 /* setup.ico beside the program */
#define IDC_GRADIENT 1006
#define IDC_BAND 1007
#define IDC_BEVEL 1008

// Page 0, Welcome
#define IDC_WELCOME_LINE 1100
#define IDC_WELCOME_BODY 1101
#define IDC_WELCOME_NOTE 1105 /* over an installed version: upgrade, repair or downgrade */
#define IDC_SCOPE_LABEL 1102  /* "Install for:" (Ask mode only) */
#define IDC_RADIOBUTTON4 1103 /* "Anyone who uses this computer (all users)" */
#define IDC_RADIOBUTTON5 1104 /* "Only for me (current user)" */

// Page 1, License
#define IDC_LICENSE_INTRO 1200
#define IDC_MEMO1 1201
#define IDC_CHECKBOX1 1202 /* "I agree to these terms and conditions" */

// Page 2, Location
#define IDC_LOCATION_INTRO 1300
#define IDC_LOCATION_LINE1 1301
#define IDC_LOCATION_LINE2 1302
#define IDC_LOCATION_LINE3 1303
#define IDC_DESTINATION 1304
#define IDC_DIRECTORYEDIT1 1305
#define IDC_DIRECTORYEDIT1_BUTTON 1306 /* "..", opens the folder browser */
#define IDC_LOCATION_MOVE 1307 /* that the program moves from the folder it is installed in */

// Page 3, Type
#define IDC_TYPE_INTRO 1400
#define IDC_RADIOBUTTON1 1401 /* "Custom Installation" */
#define IDC_RADIOBUTTON2 1402 /* "Minimal Installation" */
#define IDC_RADIOBUTTON3 1403 /* "Full Installation" */
#define IDC_CHECKBOX8 1404    /* "Required components" */
#define IDC_GROUP_FIRST 1411  /* optional group k is IDC_GROUP_FIRST + k - 1, k = 1..10 */

// Page 4, Folder
#define IDC_FOLDER_INTRO 1500
#define IDC_FOLDER_NAME 1501
#define IDC_EDIT1 1502     /* Start menu folder name */
#define IDC_CHECKBOX9 1503 /* "Create desktop shortcut" */

// Page 5, Associations
#define IDC_ASSOCIATION_PROMPT 1600
#define IDC_ASSOCIATIONS_BODY 1601
#define IDC_BUTTON4 1602     /* "Select None" */
#define IDC_BUTTON5 1603     /* "Select All" */
#define IDC_ACHECK_FIRST 1611 /* association box i is IDC_ACHECK_FIRST + i - 1, i = 1..28 */

// Page 6, Summary
#define IDC_SUMMARY_TITLE 1700
#define IDC_SUMMARY_PROMPT 1701
#define IDC_SUMMARY_FOLDER_LABEL 1702
#define IDC_SUMMARY_TYPE_LABEL 1703
#define IDC_SUMMARY_STARTMENU_LABEL 1704
#define IDC_SUMMARY_DESKTOP_LABEL 1705
#define IDC_SUMMARY_FOLDER 1711
#define IDC_SUMMARY_TYPE 1712
#define IDC_SUMMARY_STARTMENU 1713
#define IDC_SUMMARY_DESKTOP 1714

// Page 7, Install
#define IDC_INSTALLING 1800
#define IDC_CURRENT_FILE 1801
#define IDC_LABEL23 1802 /* status line */
#define IDC_PROGRESSBAR1 1803 /* current file */
#define IDC_OVERALL 1804
#define IDC_PROGRESSBAR2 1805 /* overall */

// Page 8, Finished
#define IDC_FINISHED_BODY 1900
#define IDC_LABEL24 1901    /* warning */
#define IDC_CHECKBOX6 1902  /* "Run Application" */

// Page 9, Un-Welcome
#define IDC_REMOVAL_TITLE 2000
#define IDC_REMOVAL_BODY 2001

// Page 10, Un-Feedback
#define IDC_FEEDBACK_TITLE 2100
#define IDC_FEEDBACK_BODY 2101
#define IDC_FEEDBACK_PROMPT 2102
#define IDC_MEMO2 2103 /* feedback text */

// Page 11, Un-Install
#define IDC_LABEL31 2200 /* status heading */
#define IDC_REGISTRY_REMOVED 2201
#define IDC_LINKS_REMOVED 2202
#define IDC_FILES_REMOVED 2203
#define IDC_ENTIRE_PROGRESS 2204
#define IDC_PROGRESSBAR3 2205
#define IDC_IMAGEREM_FIRST 2211 /* tick beside result row r is IDC_IMAGEREM_FIRST + r, r = 0..2 */

// Page 12, Un-Finished
#define IDC_UNFINISHED_BODY 2300
#define IDC_LABEL35 2301 /* warning */

// The switches box (/?, and a refused command line): its message, the two columns, OK.
#define IDD_SWITCHES 300
#define IDC_SWITCHES_ICON 3001
#define IDC_SWITCHES_MESSAGE 3002
#define IDC_SWITCHES_LEFT 3003
#define IDC_SWITCHES_RIGHT 3004
