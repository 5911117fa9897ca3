@echo off
rem One follow-up run: the statuses that can still change since the last run. Adjust the
rem program's folder; the database and the shared folder come from the settings.
setlocal
set PROGRAMME=C:\Program Files\Velora SAP\velora-sap-cli.exe
"%PROGRAMME%" follow-up --since-last > "%~dp0suivi-velora-sap.log" 2>&1
exit /b %ERRORLEVEL%
