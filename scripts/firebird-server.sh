# A private Firebird server for the tests, sourced by scripts/test and scripts/with-firebird-server.
#
# fb_server_start makes a folder of its own (configuration, security database, lock and temporary
# files), generates a SYSDBA password, starts /usr/sbin/firebird on a free loopback port and sets
#   FB_SERVER_ADDRESS   127.0.0.1/PORT, to put before ":path" in a database name
#   FB_SERVER_PASSWORD  the SYSDBA password (kept in memory and passed on by the environment only)
#   FB_SERVER_DIR, FB_SERVER_PID
# fb_server_stop stops it and removes the folder. A watcher stops it too when the shell that started
# it dies without calling fb_server_stop (killed by a time-out), so no server outlives its run.

fb_server_fail() {
  echo "firebird-server: $*" >&2
  return 1
}

fb_server_start() {
  local bin=${VELORA_FIREBIRD_SERVER:-/usr/sbin/firebird}
  [ -x "$bin" ] || fb_server_fail "no Firebird server at $bin: install the package firebird3.0-server (scripts/setup-deps)" || return 1
  command -v isql-fb >/dev/null || fb_server_fail "isql-fb missing: install the package firebird3.0-utils (scripts/setup-deps)" || return 1
  local security_sql=/usr/share/firebird/3.0/security.sql
  [ -r "$security_sql" ] || fb_server_fail "$security_sql missing: install the package firebird3.0-server" || return 1
  local msg
  msg=$(ls /usr/lib/*/firebird/3.0/firebird.msg 2>/dev/null | head -n1)
  [ -n "$msg" ] || fb_server_fail "firebird.msg missing: install the package firebird3.0-common" || return 1
  local home
  home=$(dirname "$msg")

  FB_SERVER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velora-fbserver.XXXXXX") || return 1
  local dir=$FB_SERVER_DIR
  mkdir -p "$dir/lock" "$dir/tmp" "$dir/data"
  # The engine looks for its messages, character sets and plug-ins under its root folder.
  cp "$msg" "$dir/"
  # The character sets are copied: reached through a link, they were not found by the server.
  cp -rL "$home/intl" "$dir/intl"
  ln -s "$home/plugins" "$dir/plugins"
  if [ -r /etc/firebird/3.0/plugins.conf ]; then cp /etc/firebird/3.0/plugins.conf "$dir/"; else : >"$dir/plugins.conf"; fi
  if [ -r /etc/firebird/3.0/fbintl.conf ]; then cp /etc/firebird/3.0/fbintl.conf "$dir/"; fi
  cat >"$dir/databases.conf" <<EOF
security.db = $dir/security3.fdb
{
	RemoteAccess = false
}
EOF

  FB_SERVER_PASSWORD=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
  [ ${#FB_SERVER_PASSWORD} -ge 16 ] || fb_server_fail "could not generate a password" || return 1

  # The security database, built by the embedded engine before any server runs on it.
  if ! (
    export FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock FIREBIRD_TMP=$dir/tmp LANG=C
    unset ISC_USER ISC_PASSWORD
    fb_server_write_conf 0
    echo "create database '$dir/security3.fdb';" | isql-fb -q -bail -user SYSDBA &&
      gfix -user SYSDBA -write async "$dir/security3.fdb" &&
      isql-fb -q -bail -user SYSDBA -i "$security_sql" "$dir/security3.fdb" &&
      # The password goes through a pipe, never on a command line.
      printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$FB_SERVER_PASSWORD" |
      isql-fb -q -bail -user SYSDBA "$dir/security3.fdb"
  ) >"$dir/setup.log" 2>&1; then
    cat "$dir/setup.log" >&2
    rm -rf "$dir"
    fb_server_fail "could not create the security database"
    return 1
  fi

  local attempt port owner=$$
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    # Something already answers there: another port.
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      continue
    fi
    fb_server_write_conf "$port"
    (
      export FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock FIREBIRD_TMP=$dir/tmp
      unset ISC_USER ISC_PASSWORD
      cd "$dir" && exec "$bin"
    ) </dev/null >"$dir/server.log" 2>&1 &
    FB_SERVER_PID=$!
    disown "$FB_SERVER_PID" 2>/dev/null || true
    FB_SERVER_ADDRESS=127.0.0.1/$port
    fb_server_watch "$owner" "$FB_SERVER_PID" "$dir"
    if fb_server_answers; then
      return 0
    fi
    fb_server_kill "$FB_SERVER_PID"
  done
  cat "$dir/server.log" >&2
  rm -rf "$dir"
  fb_server_fail "the Firebird server did not start on a loopback port"
}

# A process that ended but was not reaped yet (a zombie, whose parent may be gone) counts as ended.
fb_server_alive() {
  kill -0 "$1" 2>/dev/null || return 1
  [ -r "/proc/$1/stat" ] || return 0
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Stops the server and removes its folder once the shell that started it is gone.
fb_server_watch() {
  (
    trap '' INT TERM
    while fb_server_alive "$1" && fb_server_alive "$2"; do sleep 1; done
    if ! fb_server_alive "$1"; then
      fb_server_kill "$2"
      rm -rf "$3"
    fi
  ) </dev/null >/dev/null 2>&1 &
  disown $! 2>/dev/null || true
}

fb_server_write_conf() {
  cat >"$FB_SERVER_DIR/firebird.conf" <<EOF
RemoteServicePort = $1
RemoteBindAddress = 127.0.0.1
RemoteAuxPort = 0
SecurityDatabase = $FB_SERVER_DIR/security3.fdb
AuthServer = Srp
UserManager = Srp
ServerMode = Super
UdfAccess = None
EOF
}

# Waits until the server accepts our password: an engine already on that port would not.
fb_server_answers() {
  local i
  for i in $(seq 1 100); do
    fb_server_alive "$FB_SERVER_PID" || return 1
    if (exec 3<>"/dev/tcp/127.0.0.1/${FB_SERVER_ADDRESS#*/}") 2>/dev/null; then
      (
        unset FIREBIRD
        export ISC_USER=SYSDBA ISC_PASSWORD="$FB_SERVER_PASSWORD"
        echo "create database '$FB_SERVER_ADDRESS:$FB_SERVER_DIR/data/probe.fdb'; drop database;" |
          isql-fb -q -bail
      ) >>"$FB_SERVER_DIR/server.log" 2>&1
      return
    fi
    sleep 0.2
  done
  return 1
}

# SIGINT asks the server to close its databases and leave; it does within a second when busy, but
# an idle one may linger for many seconds, and its databases are the tests' throw-away copies.
fb_server_kill() {
  local pid=$1 sig i
  for sig in INT KILL; do
    kill -"$sig" "$pid" 2>/dev/null || return 0
    for i in $(seq 1 15); do
      fb_server_alive "$pid" || return 0
      sleep 0.2
    done
  done
}

fb_server_stop() {
  [ -n "${FB_SERVER_PID:-}" ] && fb_server_kill "$FB_SERVER_PID"
  [ -n "${FB_SERVER_DIR:-}" ] && rm -rf "$FB_SERVER_DIR"
  FB_SERVER_PID= FB_SERVER_DIR= FB_SERVER_ADDRESS= FB_SERVER_PASSWORD=
}
