; Stands for an installation of the other build (32-bit beside 64-bit) in the installer test:
; its folder, its "Apps and features" entry in its registry view and an uninstaller that takes
; both away, as the real one does.
;   makensis -DTARGET=amd64-unicode -DVIEW=32 -DDIR=C:\... -DOUT=/.../other-setup.exe other_installation.nsi
Target ${TARGET}
Name "Selkora"
OutFile "${OUT}"
InstallDir "${DIR}"
RequestExecutionLevel admin
SilentInstall silent
SilentUnInstall silent
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Selkora"

Section
  SetRegView ${VIEW}
  SetOutPath "$INSTDIR"
  FileOpen $0 "$INSTDIR\selkora.exe" w
  FileClose $0
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
SectionEnd

Section "Uninstall"
  SetRegView ${VIEW}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\selkora.exe"
SectionEnd
