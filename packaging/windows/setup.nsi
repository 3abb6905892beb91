; The Windows setup: installs the portable folder for the current user (no administrator rights)
; or, when asked, for everyone; a Start-menu entry, a desktop one when asked (both for the window
; program only: vfu.exe beside it is run from a console), an uninstall entry
; and an uninstaller that removes what the setup made and nothing else. Made by
; scripts/windows/packaging.sh (win_make_setup), which defines:
;   VERSION      the program's version (1.0.0)
;   DIST_DIR     the portable folder whose files are installed
;   FILE_LIST    a generated include: the macros INSTALL_FILES and REMOVE_FILES for that folder
;   ICON         the program's .ico
;   WELCOME_BITMAP  the welcome and finish pages' picture (164 x 314, from the window's artwork)
;   HEADER_BITMAP   the other pages' header picture (150 x 57, the program's icon)
;   OUT_FILE     the setup to write
;   SIGN         (optional) a command that signs the uninstaller, "%1" standing for its path
; Switches: /S silent, /AllUsers for everyone (needs administrator rights), /CurrentUser,
; /Desktop a desktop shortcut as well, /D=<folder> (last) another folder.
; The setup and its uninstaller speak English, German and French, chosen by the user's display
; language as the program chooses its own; for any other language the setup asks.

; 64-bit, as the program: it needs no check for a 32-bit Windows, which will not start it.
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "nsDialogs.nsh"

!define PRODUCT "Vantelo Firmware Upgrade Tool"
!define PUBLISHER "Vantelo"
!define EXE "vantelo-firmware-upgrade.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VanteloFirmwareUpgrade"
!define FOLDER_NAME "Vantelo Firmware Upgrade Tool"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
BrandingText "${PRODUCT} ${VERSION}"
!ifdef SIGN
!uninstfinalize '${SIGN}'
!endif

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "Copyright Vantelo"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"

!include "${FILE_LIST}"

Var AllUsers ; 1: for everyone (HKLM, Program Files), 0: for the current user
Var ModeCurrentUser
Var ModeAllUsers

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"
; The product's name makes the welcome title three lines long in German and French.
!define MUI_WELCOMEPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartProgram)"

!insertmacro MUI_PAGE_WELCOME
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_RESERVEFILE_LANGDLL

; The setup's own texts; the pages' standard texts come with each language.
LangString StartProgram ${LANG_ENGLISH} "Start ${PRODUCT}"
LangString StartProgram ${LANG_GERMAN} "${PRODUCT} starten"
LangString StartProgram ${LANG_FRENCH} "Lancer ${PRODUCT}"
LangString DesktopShortcut ${LANG_ENGLISH} "Desktop shortcut"
LangString DesktopShortcut ${LANG_GERMAN} "Verknüpfung auf dem Desktop"
LangString DesktopShortcut ${LANG_FRENCH} "Raccourci sur le bureau"
LangString ProgramDescription ${LANG_ENGLISH} "The program, vfu for the command line, the Qt libraries they need and the licences."
LangString ProgramDescription ${LANG_GERMAN} "Das Programm, vfu für die Kommandozeile, die Qt-Bibliotheken, die sie brauchen, und die Lizenzen."
LangString ProgramDescription ${LANG_FRENCH} "Le programme, vfu pour la ligne de commande, les bibliothèques Qt nécessaires et les licences."
LangString DesktopDescription ${LANG_ENGLISH} "A shortcut on the desktop as well as the one in the Start menu."
LangString DesktopDescription ${LANG_GERMAN} "Eine Verknüpfung auf dem Desktop zusätzlich zu der im Startmenü."
LangString DesktopDescription ${LANG_FRENCH} "Un raccourci sur le bureau en plus de celui du menu Démarrer."
LangString ModeTitle ${LANG_ENGLISH} "Who will use it"
LangString ModeTitle ${LANG_GERMAN} "Für wen installieren"
LangString ModeTitle ${LANG_FRENCH} "Pour qui installer"
LangString ModeSubtitle ${LANG_ENGLISH} "Install ${PRODUCT} for yourself or for everyone who uses this computer."
LangString ModeSubtitle ${LANG_GERMAN} "${PRODUCT} nur für Sie oder für alle Benutzer dieses Computers installieren."
LangString ModeSubtitle ${LANG_FRENCH} "Installer ${PRODUCT} pour vous seul ou pour tous les utilisateurs de cet ordinateur."
LangString ModeCurrentUser ${LANG_ENGLISH} "For me only (no administrator rights needed)"
LangString ModeCurrentUser ${LANG_GERMAN} "Nur für mich (keine Administratorrechte nötig)"
LangString ModeCurrentUser ${LANG_FRENCH} "Pour moi seul (sans droits d’administrateur)"
LangString ModeAllUsers ${LANG_ENGLISH} "For everyone who uses this computer (needs administrator rights)"
LangString ModeAllUsers ${LANG_GERMAN} "Für alle Benutzer dieses Computers (Administratorrechte nötig)"
LangString ModeAllUsers ${LANG_FRENCH} "Pour tous les utilisateurs de cet ordinateur (droits d’administrateur nécessaires)"
LangString AllUsersNeedsAdmin ${LANG_ENGLISH} "Installing for everyone needs administrator rights: start the setup as an administrator, or install it for yourself only (without /AllUsers)."
LangString AllUsersNeedsAdmin ${LANG_GERMAN} "Die Installation für alle Benutzer braucht Administratorrechte: Starten Sie das Setup als Administrator, oder installieren Sie nur für sich (ohne /AllUsers)."
LangString AllUsersNeedsAdmin ${LANG_FRENCH} "L’installation pour tous les utilisateurs nécessite des droits d’administrateur : lancez l’installation en tant qu’administrateur, ou installez pour vous seul (sans /AllUsers)."
LangString ChoiceNeedsAdmin ${LANG_ENGLISH} "Installing for everyone needs administrator rights. Start the setup as an administrator, or choose $\"For me only$\"."
LangString ChoiceNeedsAdmin ${LANG_GERMAN} "Die Installation für alle Benutzer braucht Administratorrechte. Starten Sie das Setup als Administrator, oder wählen Sie $\"Nur für mich$\"."
LangString ChoiceNeedsAdmin ${LANG_FRENCH} "L’installation pour tous les utilisateurs nécessite des droits d’administrateur. Lancez l’installation en tant qu’administrateur, ou choisissez $\"Pour moi seul$\"."

; The registry and shell folders of the mode in $AllUsers.
!macro SELECT_MODE
    ${If} $AllUsers = 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!macroend

; HKLM in its 64-bit view, where Windows lists a 64-bit program (the setup's own view too).
!macro READ_UNINST_VALUE out name
    ${If} $AllUsers = 1
        SetRegView 64
        ReadRegStr ${out} HKLM "${UNINST_KEY}" "${name}"
        SetRegView lastused
    ${Else}
        ReadRegStr ${out} HKCU "${UNINST_KEY}" "${name}"
    ${EndIf}
!macroend

!macro IS_ADMIN out
    UserInfo::GetAccountType
    Pop ${out}
!macroend

; An earlier version goes first, by its own uninstaller, so that files it had and this one has
; not do not stay behind.
Function RemoveEarlierVersion
    !insertmacro READ_UNINST_VALUE $0 "InstallLocation"
    ${If} $0 == ""
        Return
    ${EndIf}
    ${If} ${FileExists} "$0\${UNINSTALLER}"
        ${If} $AllUsers = 1
            ExecWait '"$0\${UNINSTALLER}" /S /AllUsers _?=$0'
        ${Else}
            ExecWait '"$0\${UNINSTALLER}" /S _?=$0'
        ${EndIf}
        Delete "$0\${UNINSTALLER}"
        RMDir "$0"
    ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    Call RemoveEarlierVersion
    SetOutPath "$INSTDIR"
    !insertmacro INSTALL_FILES
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    ${If} $AllUsers = 1
        SetRegView 64
        StrCpy $R1 " /AllUsers"
    ${Else}
        StrCpy $R1 ""
    ${EndIf}
    ; SHCTX follows SetShellVarContext: HKLM for everyone, HKCU for the current user.
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$\"$INSTDIR\${EXE}$\",0"
    WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" "$\"$INSTDIR\${UNINSTALLER}$\"$R1"
    WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" "$\"$INSTDIR\${UNINSTALLER}$\"$R1 /S"
    WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" "$0"
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
    SetRegView lastused
SectionEnd

Section /o "$(DesktopShortcut)" SecDesktop
    CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(ProgramDescription)"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(DesktopDescription)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function DefaultFolder
    !insertmacro READ_UNINST_VALUE $0 "InstallLocation"
    ${If} $0 != ""
        StrCpy $INSTDIR $0 ; an earlier version is replaced where it is
    ${ElseIf} $AllUsers = 1
        StrCpy $INSTDIR "$PROGRAMFILES64\${FOLDER_NAME}"
    ${Else}
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${FOLDER_NAME}"
    ${EndIf}
FunctionEnd

; The user's display language when the setup speaks it (the setup has chosen it already);
; for any other the usual language page, unless the setup runs silently.
Function ChooseLanguage
    System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
    IntOp $0 $0 & 0x3FF ; the primary language
    ${If} $0 = 0x09 ; English
    ${OrIf} $0 = 0x07 ; German
    ${OrIf} $0 = 0x0C ; French
        Return
    ${EndIf}
    ${IfNot} ${Silent}
        !insertmacro MUI_LANGDLL_DISPLAY
    ${EndIf}
FunctionEnd

Function .onInit
    Call ChooseLanguage
    StrCpy $AllUsers 0
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/Desktop" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecDesktop} ${SF_SELECTED}
    ${EndIf}
    ${If} $AllUsers = 1
        !insertmacro IS_ADMIN $R1
        ${If} $R1 != "Admin"
            MessageBox MB_ICONSTOP "$(AllUsersNeedsAdmin)" /SD IDOK
            SetErrorLevel 5 ; access denied
            Quit
        ${EndIf}
    ${EndIf}
    !insertmacro SELECT_MODE
    ${If} $INSTDIR == "" ; no /D
        Call DefaultFolder
    ${EndIf}
FunctionEnd

Function ModePage
    !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeSubtitle)"
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 10u 100% 12u "$(ModeCurrentUser)"
    Pop $ModeCurrentUser
    ${NSD_CreateRadioButton} 0 28u 100% 12u "$(ModeAllUsers)"
    Pop $ModeAllUsers
    ${If} $AllUsers = 1
        ${NSD_Check} $ModeAllUsers
    ${Else}
        ${NSD_Check} $ModeCurrentUser
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ModeAllUsers $0
    ${If} $0 = ${BST_CHECKED}
        !insertmacro IS_ADMIN $1
        ${If} $1 != "Admin"
            MessageBox MB_ICONEXCLAMATION "$(ChoiceNeedsAdmin)"
            Abort ; stays on the page
        ${EndIf}
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    !insertmacro SELECT_MODE
    Call DefaultFolder
FunctionEnd

Function un.onInit
    StrCpy $AllUsers 0
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    !insertmacro SELECT_MODE
FunctionEnd

; Exactly what the setup made: its files, the shortcuts and the uninstall entry. The folder
; itself goes only when nothing else is left in it.
Section "Uninstall"
    !insertmacro REMOVE_FILES
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$DESKTOP\${PRODUCT}.lnk"
    ${If} $AllUsers = 1
        SetRegView 64
    ${EndIf}
    DeleteRegKey SHCTX "${UNINST_KEY}"
    SetRegView lastused
SectionEnd
