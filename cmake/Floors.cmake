# The floors of src/, bottom to top: each folder, then the folders its files may include.
# A new subsystem adds one line here. "*" means every folder.
# Rules checked by CheckFloors.cmake on top of this table:
#  - a file outside a ui/ folder never includes a ui/ header (logic never shows a window);
#  - a window includes the windows of base/ui and of its own folder only (a subsystem asks the
#    user-interface port for another subsystem's window); the shell (app) may include any window;
#  - what the program without windows is built from (every file outside a ui/ folder, and every
#    file of the folders of VELORA_HEADLESS_FOLDERS) never includes a QtWidgets header.
set(VELORA_FLOORS
  "base: base"
  "db: base db"
  "data: base db data"
  "urssaf: base db data urssaf"
  "clients: base db data urssaf clients"
  "settings: base db data urssaf settings"
  "requests: base db data urssaf requests"
  "invoices: base db data urssaf invoices"
  "planning: base db data planning"
  "dashboard: base db data dashboard"
  "sandbox: base db data urssaf sandbox"
  "app: *"
  "cli: *"
)

# Folders built into programs or libraries of their own rather than velora_core / velora_ui.
set(VELORA_OWN_TARGET_FOLDERS sandbox cli)
# Folders of velora-sap-cli and of what it links besides velora_core: no window anywhere in them.
set(VELORA_HEADLESS_FOLDERS sandbox cli)
