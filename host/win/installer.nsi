; The Windows installer of Quorvel Clinic, for the current user (no administrator rights).
; makensis -DVERSION=3.6.0 -DSOURCE=<folder with QuorvelClinic.exe> -DOUTFILE=<installer.exe>
; The updater starts it with /SILENT /NOCANCEL /SUPPRESSMSGBOXES: it then installs without
; any window, waits for the running copy (which hands over and ends) and starts the new one.
; A 64-bit installer for the 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"
!include "MUI2.nsh"

!define PRODUCT "Quorvel Clinic"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvelClinic"
!define WINDOW_CLASS "QUORVEL_CLINIC_WINDOW"
!define MUTEX "Local\QuorvelClinic-single-instance"
!define SYNCHRONIZE 0x00100000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "CompanyName" "Quorvel"
VIAddVersionKey "LegalCopyright" "Quorvel"

!define MUI_ICON "${SOURCE}\quorvel-clinic.ico"
!define MUI_UNICON "${SOURCE}\quorvel-clinic.ico"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW disableCancel
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_SHOW disableCancel
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Arabic"
!insertmacro MUI_LANGUAGE "English"

Var noCancel
Var handedOver

Function .onInit
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/SILENT" $R1
    ${IfNot} ${Errors}
        SetSilent silent
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/NOCANCEL" $R1
    ${IfNot} ${Errors}
        StrCpy $noCancel 1
    ${EndIf}
FunctionEnd

Function disableCancel
    ${If} $noCancel == 1
        GetDlgItem $0 $HWNDPARENT 2
        EnableWindow $0 0
    ${EndIf}
FunctionEnd

; Waits for a running copy to end: the updater's copy ends by itself after starting the
; installer; any other is asked to close its window, as the user would.
!macro WAIT_FOR_RUNNING_COPY un
Function ${un}waitForRunningCopy
    StrCpy $handedOver 0
    StrCpy $R2 0
    ${Do}
        System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${MUTEX}") p .r0'
        ${If} $0 == 0
            ${Break}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        StrCpy $handedOver 1
        ${If} $R2 == 20
            FindWindow $1 "${WINDOW_CLASS}" "${PRODUCT}"
            ${If} $1 != 0
                SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=5000
            ${EndIf}
        ${EndIf}
        ${If} $R2 == 600
            MessageBox MB_OK|MB_ICONSTOP "أغلق ${PRODUCT} ثم أعد تشغيل المثبّت." /SD IDOK
            Quit
        ${EndIf}
        IntOp $R2 $R2 + 1
        Sleep 100
    ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_RUNNING_COPY ""
!insertmacro WAIT_FOR_RUNNING_COPY "un."

Section "Install"
    Call waitForRunningCopy
    SetOutPath "$INSTDIR"
    File "${SOURCE}\QuorvelClinic.exe"
    File "${SOURCE}\*.dll"
    File "${SOURCE}\quorvel-clinic.ico"
    SetOutPath "$INSTDIR\data"
    File /r "${SOURCE}\data\*.*"
    SetOutPath "$INSTDIR\licenses"
    File /nonfatal /r "${SOURCE}\licenses\*.*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\QuorvelClinic.exe" "" \
        "$INSTDIR\quorvel-clinic.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quorvel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel-clinic.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; The copy that handed over to this installer comes back as the new version.
    ${If} $handedOver == 1
        Exec '"$INSTDIR\QuorvelClinic.exe"'
    ${EndIf}
SectionEnd

; The clinic's data lives in the user's application data and backups in Documents: the
; uninstaller removes the program only.
Section "Uninstall"
    Call un.waitForRunningCopy
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    RMDir /r "$INSTDIR\data"
    RMDir /r "$INSTDIR\licenses"
    Delete "$INSTDIR\QuorvelClinic.exe"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\quorvel-clinic.ico"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
