; Per-user installer: no administrator rights; the programs go to
; %LOCALAPPDATA%\Programs\Kelvaro, where PROJECTS, MASTER and the settings
; beside them stay writable. The uninstaller removes exactly the files it
; installed, so projects, settings and firmware files stay.
;
; makensis -DVERSION=1.0.0 -DDIST=<folder with Kelvaro\ and the file lists>
;          -DOUTFILE=<setup.exe> -DICON=<kelvaro.ico> kelvaro.nsi

; A 64-bit installer for 64-bit programs (Unicode).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS Win10

!define PRODUCT "Kelvaro"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvaro"
!define MENU_FOLDER "$SMPROGRAMS\Kelvaro"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kelvaro"
InstallDirRegKey HKCU "Software\Kelvaro" "InstallDir"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Kelvaro_Concentrator_MBus.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start the Kelvaro configurator"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright 2026 ${PRODUCT}"

Section "Programs"
  !include "${DIST}\install-files.nsh"
  SetOutPath "$INSTDIR"
  CreateDirectory "$INSTDIR\PROJECTS"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Kelvaro Configurator.lnk" "$INSTDIR\Kelvaro_Concentrator_MBus.exe"
  CreateShortcut "${MENU_FOLDER}\Kelvaro Serial Updater.lnk" "$INSTDIR\Ser_48213_Update.exe"
  CreateShortcut "${MENU_FOLDER}\Kelvaro Folder.lnk" "$INSTDIR"
  CreateShortcut "${MENU_FOLDER}\Uninstall Kelvaro.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKCU "Software\Kelvaro" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Kelvaro_Concentrator_MBus.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${DIST}\uninstall-files.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: PROJECTS and anything the user left keep the folder.
  RMDir "$INSTDIR\PROJECTS"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\Kelvaro Configurator.lnk"
  Delete "${MENU_FOLDER}\Kelvaro Serial Updater.lnk"
  Delete "${MENU_FOLDER}\Kelvaro Folder.lnk"
  Delete "${MENU_FOLDER}\Uninstall Kelvaro.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Kelvaro"
SectionEnd
