; The Windows installer of Velora_SAP, made by scripts/windows/package with makensis.
; Per user, without administrator rights: into the user's own programs folder, a Start-menu entry, an
; entry in the list of installed programs, an uninstaller. /S installs (or uninstalls) silently.
; A 64-bit installer for a 64-bit program (it also runs where no 32-bit layer is installed).
Target amd64-unicode
!ifndef VERSION | STAGE | OUTFILE | UNINSTALL_LIST | ICON
  !error "makensis -DVERSION=... -DSTAGE=... -DOUTFILE=... -DUNINSTALL_LIST=... -DICON=... installer.nsi"
!endif
!define APPNAME "Velora_SAP"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APPNAME}"

Name "Velora SAP ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${APPNAME}"
InstallDirRegKey HKCU "Software\${APPNAME}" "InstallDir"
SetCompressor /SOLID lzma

!include "MUI2.nsh"
; The program's own icon on the installer, the uninstaller and the shortcuts.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\velora-sap.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

Section "Velora SAP"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Velora SAP"
  CreateShortcut "$SMPROGRAMS\Velora SAP\Velora SAP.lnk" "$INSTDIR\velora-sap.exe" "" "$INSTDIR\velora-sap.exe" 0
  CreateShortcut "$SMPROGRAMS\Velora SAP\Désinstaller Velora SAP.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\${APPNAME}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "Velora SAP"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\velora-sap.exe,0"
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Only the files this installer put there: a folder the user chose may hold others.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Velora SAP\Velora SAP.lnk"
  Delete "$SMPROGRAMS\Velora SAP\Désinstaller Velora SAP.lnk"
  RMDir "$SMPROGRAMS\Velora SAP"
  DeleteRegKey HKCU "${UNINSTKEY}"
  DeleteRegKey HKCU "Software\${APPNAME}"
SectionEnd
