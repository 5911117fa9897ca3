@echo off
rem Follows the payment requests sent to URSSAF every night at 02:30, as the current user.
rem Run this file once (a normal command prompt is enough) to create the scheduled task;
rem run it with /supprimer to remove it. The task runs suivi-velora-sap.cmd below, which keeps
rem the output of the last run in suivi-velora-sap.log beside it.
setlocal
set TACHE=Velora SAP - suivi des demandes
if /i "%~1"=="/supprimer" (
  schtasks /Delete /TN "%TACHE%" /F
  exit /b %ERRORLEVEL%
)
schtasks /Create /TN "%TACHE%" /SC DAILY /ST 02:30 /F /TR "\"%~dp0suivi-velora-sap.cmd\""
exit /b %ERRORLEVEL%
