; The Windows setup: installs the portable folder for the current user (no administrator rights)
; or, when asked, for everyone; a Start-menu entry, a desktop one when asked (both for the window
; program only: vfu.exe beside it is run from a console), an uninstall entry
; and an uninstaller that removes what the setup made and nothing else. Made by
; scripts/windows/stages.sh (win_make_setup), which defines:
;   VERSION      the program's version (1.0.0)
;   DIST_DIR     the portable folder whose files are installed
;   FILE_LIST    a generated include: the macros INSTALL_FILES and REMOVE_FILES for that folder
;   ICON         the program's .ico
;   OUT_FILE     the setup to write
;   SIGN         (optional) a command that signs the uninstaller, "%1" standing for its path
; Switches: /S silent, /AllUsers for everyone (needs administrator rights), /CurrentUser,
; /Desktop a desktop shortcut as well, /D=<folder> (last) another folder.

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
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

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

Section /o "Desktop shortcut" SecDesktop
    CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program, vfu for the command line, the Qt libraries they need and the licences."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "A shortcut on the desktop as well as the one in the Start menu."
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

Function .onInit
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
            MessageBox MB_ICONSTOP "Installing for everyone needs administrator rights: start the setup as an administrator, or install it for yourself only (without /AllUsers)." /SD IDOK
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
    !insertmacro MUI_HEADER_TEXT "Who will use it" "Install ${PRODUCT} for yourself or for everyone who uses this computer."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 10u 100% 12u "For me only (no administrator rights needed)"
    Pop $ModeCurrentUser
    ${NSD_CreateRadioButton} 0 28u 100% 12u "For everyone who uses this computer (needs administrator rights)"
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
            MessageBox MB_ICONEXCLAMATION "Installing for everyone needs administrator rights. Start the setup as an administrator, or choose $\"For me only$\"."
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
