// The fixed texts of the installer window. The view shows them as they stand; the texts that
// depend on setup.ini or on the run live in InstallerWizard.
#pragma once

namespace qh::installer::texts {

// Each text is a char16_t array holding UTF-16 with a final zero, so sizeof gives its length plus
// one, and inline constexpr lets every file that includes the header share one definition.
// kAppTitle and kWindowCaption are separate arrays, so editing one leaves the other as it stands.
inline constexpr char16_t kAppTitle[] = u"Installation Wizard";
inline constexpr char16_t kWindowCaption[] = u"Heron Installation Wizard";

// Page 0, Welcome (the welcome line in bold above it).
inline constexpr char16_t kWelcomeBody[] =
    u"This utility will install this application onto your PC.  It is strongly recommended that you close any "
    u"programs you currently have running.  Click Next to continue with the Setup program.";
// The two paragraphs below the body, after three empty lines and with one between them.
inline constexpr char16_t kWarning1[] = u"";
inline constexpr char16_t kWarning2[] = u"";

// Page 1, License.
inline constexpr char16_t kLicenseIntro[] =
    u"Please read the following License Agreement.  Press the PAGE DOWN key to see the rest of the agreement, "
    u"and finally press I AGREE to continue.";
// kLicenseIntro refers to this control by the words I AGREE; keep the two in step when either
// changes.
inline constexpr char16_t kAgreeCaption[] = u"I agree to these terms and conditions";

// Page 2, Location.
inline constexpr char16_t kLocationIntro[] = u"Setup will now install into the following location.";
// These lines name buttons in square brackets. [Next] and [Cancel] repeat the captions kNext and
// kCancel below, so renaming a button means editing these texts as well. [..] names the button for
// choosing another directory, and no text in this file holds that caption.
inline constexpr char16_t kLocationLine1[] = u"To install into this directory, click [Next].";
inline constexpr char16_t kLocationLine2[] =
    u"To install to a different directory, click on the [..] button and select another directory.";
inline constexpr char16_t kLocationLine3[] =
    u"You can choose not to install this application by clicking on the [Cancel] button.";
inline constexpr char16_t kDestination[] = u"Destination:";

// Page 3, Type.
inline constexpr char16_t kTypeIntro[] = u"Please select the type of Setup you would prefer, and then click [Next].";
inline constexpr char16_t kCustomInstallation[] = u"Custom Installation";
inline constexpr char16_t kMinimalInstallation[] = u"Minimal Installation";
inline constexpr char16_t kFullInstallation[] = u"Full Installation";
// A fourth caption of its own, not one of the three installation types named above.
inline constexpr char16_t kRequiredComponents[] = u"Required components";

// Page 4, Folder.
inline constexpr char16_t kFolderIntro[] =
    u"Setup will add program icons to the Program Folder listed below.  You may type in a new folder name or "
    u"select from a list of existing folders.  Click [Next] to continue.";
inline constexpr char16_t kFolderName[] = u"Folder Name:";
inline constexpr char16_t kDesktopShortcut[] = u"Create desktop shortcut";

// Page 5, Associations (the association prompt above it).
inline constexpr char16_t kAssociationsBody[] = u"This will allow files to open automatically when you double click on them.";
inline constexpr char16_t kSelectNone[] = u"Select None";
inline constexpr char16_t kSelectAll[] = u"Select All";

// Page 6, Summary: "Summary Information.", an empty line, then the prompt.
inline constexpr char16_t kSummaryTitle[] = u"Summary Information.";
// The empty line described above belongs to neither text, so each of them stays a single line.
inline constexpr char16_t kSummaryPrompt[] = u"When ready, click [Next] to start installation...";
inline constexpr char16_t kSummaryFolder[] = u"Installation Folder:";
inline constexpr char16_t kSummaryType[] = u"Installation Type:";
inline constexpr char16_t kSummaryStartMenu[] = u"Start Menu folder:";
inline constexpr char16_t kSummaryDesktop[] = u"Create Desktop shortcut:";

// Page 7, Install.
inline constexpr char16_t kInstalling[] = u"Installing...";
inline constexpr char16_t kCurrentFile[] = u"Current File:";
inline constexpr char16_t kOverallProgress[] = u"Overall Progress:";

// Page 8, Finished.
inline constexpr char16_t kFinishedBody[] = u"Installation complete.  Press [Finish] to exit.";
// In its place after a run that failed.
inline constexpr char16_t kFailedBody[] = u"Installation failed, and its changes were undone.  Press [Finish] to exit.";
// A third body for the Finished page, for a failed run that left some changes in place. Like
// kFailedBody, it takes the place of kFinishedBody, and all three end by naming the caption of
// kFinish in brackets.
inline constexpr char16_t kFailedNotUndoneBody[] =
    u"Installation failed, and some of its changes could not be undone.  Press [Finish] to exit.";
inline constexpr char16_t kRunApplication[] = u"Run Application";

// Page 9, Un-Welcome (then two empty lines and the two paragraphs of page 0).
inline constexpr char16_t kRemovalTitle[] = u"Software Removal";
// It has the same layout as kWelcomeBody, with sentences parted by two spaces. It ends with "Click
// Next to continue." and does not name the Setup program.
inline constexpr char16_t kRemovalBody[] =
    u"This utility will un-install this application from your PC.  It is strongly recommended that you close "
    u"any programs you currently have running.  Click Next to continue.";

// Page 10, Un-Feedback.
inline constexpr char16_t kFeedbackTitle[] = u"Feedback";
inline constexpr char16_t kFeedbackBody[] =
    u"In order to improve our service, we welcome any feedback that could help to improve this product.";
// The prompt above the feedback box. This page's Next starts the uninstall run, whose first step
// sends the feedback.
inline constexpr char16_t kFeedbackPrompt[] = u"Please provide any feedback below and/or click Next to continue:";

// Page 11, Un-Install.
inline constexpr char16_t kRegistryRemoved[] = u"Registry entries removed";
// With kRegistryRemoved above, these captions follow the order of UninstallPageState::ticks: index
// 0 registry, 1 links, 2 files. Keep this order and the ticks' order the same.
inline constexpr char16_t kLinksRemoved[] = u"Links and shortcuts removed";
inline constexpr char16_t kFilesRemoved[] = u"All files removed";
// The label for the page's overall bar, whose value UninstallPageState::progress keeps within
// 0..100.
inline constexpr char16_t kEntireProgress[] = u"Entire Progress:";

// Page 12, Un-Finished.
inline constexpr char16_t kUnFinishedBody[] = u"Un-Installation complete.  Press [Finish] to exit.";

// Buttons.
inline constexpr char16_t kCancel[] = u"Cancel";
// Several bodies name these captions in brackets ([Next], [Cancel], [Finish]), and the welcome and
// removal bodies name Next without brackets. Those texts do not read these arrays, so a new
// caption has to be written into them by hand.
inline constexpr char16_t kBack[] = u"Back";
inline constexpr char16_t kNext[] = u"Next";
inline constexpr char16_t kFinish[] = u"Finish";

// The licence shown when the setup brings no agreement.txt.
inline constexpr char16_t kBuiltInLicence[] =
    u"END-USER LICENCE AGREEMENT\n"
    u"\n"
    u"Please read this agreement carefully before installing the software. By installing, copying or otherwise "
    u"using the software you agree to be bound by its terms. If you do not agree, do not install the software.\n"
    u"\n"
    u"1. Licence. The publisher grants you a non-exclusive, non-transferable licence to install and use the "
    u"software on your computers, subject to this agreement.\n"
    u"\n"
    u"2. Restrictions. You may not rent, lease or sell the software, nor remove any notice of ownership from it.\n"
    u"\n"
    u"3. No warranty. The software is provided \"as is\", without warranty of any kind, express or implied, "
    u"including but not limited to the warranties of merchantability, fitness for a particular purpose and "
    u"non-infringement.\n"
    u"\n"
    u"4. Limitation of liability. In no event shall the publisher be liable for any damages whatsoever arising "
    u"out of the use of, or inability to use, the software, even if advised of the possibility of such damages.\n"
    u"\n"
    u"5. Termination. This licence ends automatically if you fail to comply with its terms; you must then remove "
    u"the software from your computers.";

}  // namespace qh::installer::texts
