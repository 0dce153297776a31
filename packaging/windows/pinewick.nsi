; Pinewick's Windows installer: a per-user install that needs no administrator, into
; %LOCALAPPDATA%\Programs\Pinewick, with a Start-menu shortcut, an entry in the
; installed-apps list and an uninstaller. The installed copy keeps its settings in
; %APPDATA%\Pinewick (the marker pinewick.installed beside the program says so); the
; uninstaller leaves them unless asked to remove them.
;
;   pinewick-VERSION-windows-x64-setup.exe [/S] [/D=FOLDER]   /S: silent, /D: another folder
;   uninstall.exe [/S] [/REMOVESETTINGS]                      /REMOVESETTINGS: the settings too
;
; makensis reads it through NSIS.template.in, which defines PW_VERSION, PW_PUBLISHER,
; PW_STAGE (the folder CPack installed the program's files into), PW_OUTFILE and
; PW_ICON (the program's own .ico, for the installer and the uninstaller alike).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The files carry no time of their own in the installer: the same files make the same
; installer, whenever and wherever it is built.
SetDateSave off

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define PW_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pinewick"
!define PW_RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define PW_EXE "pinewick.exe"
!define PW_MARKER "pinewick.installed"
!define PW_SETTINGS_DIR "$APPDATA\Pinewick"

Name "Pinewick"
OutFile "${PW_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Pinewick"
InstallDirRegKey HKCU "${PW_KEY}" "InstallLocation"
BrandingText "Pinewick ${PW_VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_ICON "${PW_ICON}"
!define MUI_UNICON "${PW_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PW_EXE}"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The program's languages; Windows' own display language picks one.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "Polish"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "Ukrainian"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "Korean"

; The uninstaller's one choice: also remove the settings (left unticked, they stay).
LangString PW_SETTINGS ${LANG_ENGLISH} "Settings and decoration"
LangString PW_SETTINGS ${LANG_JAPANESE} "設定と飾り付け"
LangString PW_SETTINGS ${LANG_GERMAN} "Einstellungen und Schmuck"
LangString PW_SETTINGS ${LANG_FRENCH} "Paramètres et décorations"
LangString PW_SETTINGS ${LANG_SPANISH} "Configuración y adornos"
LangString PW_SETTINGS ${LANG_ITALIAN} "Impostazioni e decorazioni"
LangString PW_SETTINGS ${LANG_PORTUGUESEBR} "Configurações e enfeites"
LangString PW_SETTINGS ${LANG_DUTCH} "Instellingen en versiering"
LangString PW_SETTINGS ${LANG_POLISH} "Ustawienia i ozdoby"
LangString PW_SETTINGS ${LANG_RUSSIAN} "Настройки и украшения"
LangString PW_SETTINGS ${LANG_UKRAINIAN} "Налаштування та прикраси"
LangString PW_SETTINGS ${LANG_SIMPCHINESE} "设置和装饰"
LangString PW_SETTINGS ${LANG_TRADCHINESE} "設定和裝飾"
LangString PW_SETTINGS ${LANG_KOREAN} "설정 및 장식"

VIProductVersion "${PW_VERSION}.0"
VIFileVersion "${PW_VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Pinewick"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${PW_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${PW_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Pinewick ${PW_VERSION} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PW_PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PW_PUBLISHER}"

; A copy that runs holds its files: it is asked to save its scene and end first. Run
; with pipes for its output (nsExec), so that its answer when none runs goes there, not
; into a message box that would hold up a silent run.
!macro PW_QUIT_RUNNING_COPY
  ${If} ${FileExists} "$INSTDIR\${PW_EXE}"
    nsExec::Exec /TIMEOUT=30000 '"$INSTDIR\${PW_EXE}" --quit'
    Pop $0
  ${EndIf}
!macroend

Section "-Program"
  SetOutPath "$INSTDIR"
  !insertmacro PW_QUIT_RUNNING_COPY
  File "${PW_STAGE}/${PW_EXE}"
  File "${PW_STAGE}/README.txt"
  File "${PW_STAGE}/LICENSE.txt"
  FileOpen $0 "$INSTDIR\${PW_MARKER}" w
  FileWrite $0 "This copy of Pinewick was installed: it keeps its settings in %APPDATA%\Pinewick.$\r$\n"
  FileClose $0
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Pinewick.lnk" "$INSTDIR\${PW_EXE}" "" "$INSTDIR\${PW_EXE}" 0

  WriteRegStr HKCU "${PW_KEY}" "DisplayName" "Pinewick"
  WriteRegStr HKCU "${PW_KEY}" "DisplayVersion" "${PW_VERSION}"
  WriteRegStr HKCU "${PW_KEY}" "Publisher" "${PW_PUBLISHER}"
  WriteRegStr HKCU "${PW_KEY}" "DisplayIcon" "$INSTDIR\${PW_EXE},0"
  WriteRegStr HKCU "${PW_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${PW_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${PW_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${PW_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${PW_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${PW_KEY}" "EstimatedSize" $0
SectionEnd

; What the installer put in place, in the order that leaves the folder itself last:
; when it is gone, the uninstaller is done.
Section "-un.Program"
  !insertmacro PW_QUIT_RUNNING_COPY
  ; Starting with the desktop is the program's own Run value; it goes when it names this copy.
  ReadRegStr $0 HKCU "${PW_RUN_KEY}" "Pinewick"
  ${If} $0 == '"$INSTDIR\${PW_EXE}"'
    DeleteRegValue HKCU "${PW_RUN_KEY}" "Pinewick"
  ${EndIf}
  Delete "$SMPROGRAMS\Pinewick.lnk"
  Delete "$INSTDIR\${PW_EXE}"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${PW_MARKER}"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey HKCU "${PW_KEY}"
SectionEnd

Section /o "un.$(PW_SETTINGS)" SecSettings
  RMDir /r "${PW_SETTINGS_DIR}"
SectionEnd

Section "-un.Folder"
  ; Only when empty: the folder may hold files of the user's own.
  RMDir "$INSTDIR"
SectionEnd

Function un.onInit
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecSettings}
  ${EndIf}
FunctionEnd
