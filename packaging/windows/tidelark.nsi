; The Windows installer: makensis -DVERSION=X.Y.Z -DSTAGE=<folder of the files>
; -DOUTFILE=<setup.exe> tidelark.nsi (scripts/package-windows does this).
; Per user, no administrator rights. "/S" installs silently; "/P" passively
; (progress shown, no questions: the argument the program's update step
; passes), then starts the new version.

; x64 only, as the program: a 64-bit installer runs where Wine or Windows has no 32-bit part.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Tidelark"
!define IDENTIFIER "com.wendmoor.tidelark"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define INSTANCE_MUTEX "Local\com.wendmoor.tidelark.instance"
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_URL "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "wendmoor"

Var Passive

!define MUI_ICON "${STAGE}\tidelark.ico"
!define MUI_UNICON "${STAGE}\tidelark.ico"
!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN "$INSTDIR\tidelark.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  StrCpy $Passive 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/P" $1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The running program holds the instance mutex. An update ends it 200 ms
; after starting us, so wait a little before asking. Defined for the
; installer and the uninstaller alike.
!macro WAIT_FOR_TIDELARK PREFIX
Function ${PREFIX}WaitForTidelark
  StrCpy $R1 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${If} $0 == 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    IntOp $R1 $R1 + 1
    ${If} $R1 >= 60
      ${If} ${Silent}
      ${OrIf} $Passive == 1
        SetErrorLevel 2
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tidelark is still running. Close it, then choose Retry.$\n请先关闭 Tidelark，然后选择“重试”。" IDRETRY +3
      SetErrorLevel 2
      Quit
      StrCpy $R1 0
    ${EndIf}
    Sleep 250
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_TIDELARK ""
!insertmacro WAIT_FOR_TIDELARK "un."

Section "Tidelark"
  Call WaitForTidelark
  SetOutPath "$INSTDIR"
  File "${STAGE}\tidelark.exe"
  File "${STAGE}\tidelark-cli.exe"
  File "${STAGE}\WebView2Loader.dll"
  File "${STAGE}\LICENSE-WebView2.txt"
  File "${STAGE}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tidelark.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "wendmoor"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tidelark.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; The window needs the WebView2 runtime (per machine or per user).
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    DetailPrint "The Microsoft Edge WebView2 Runtime is missing: ${WEBVIEW2_URL}"
    ${IfNot} ${Silent}
    ${AndIf} $Passive == 0
      MessageBox MB_OK|MB_ICONINFORMATION "Tidelark's window needs the Microsoft Edge WebView2 Runtime, which this computer does not have yet. Install the Evergreen Runtime from Microsoft:$\n${WEBVIEW2_URL}$\n$\nTidelark 的窗口需要 Microsoft Edge WebView2 Runtime，这台电脑上还没有。请从上面的 Microsoft 网址安装 Evergreen 版 Runtime。"
    ${EndIf}
  ${EndIf}

  ; An update: the program that asked for it has ended; start the new one.
  ${If} $Passive == 1
    Exec '"$INSTDIR\tidelark.exe"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  Call un.WaitForTidelark
  Delete "$INSTDIR\tidelark.exe"
  Delete "$INSTDIR\tidelark-cli.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\LICENSE-WebView2.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Caches only: the settings (com.wendmoor.tidelark) and the batch journal,
  ; which undo and crash recovery read, stay with the user.
  RMDir /r "$LOCALAPPDATA\${PRODUCT}\thumbnails"
  RMDir /r "$LOCALAPPDATA\${PRODUCT}\updates"
  RMDir /r "$LOCALAPPDATA\${PRODUCT}\WebView2"
  RMDir "$LOCALAPPDATA\${PRODUCT}"
SectionEnd
