# Sourced by run.sh: start_portmapper starts the PC's port mapper (rpcbind
# in the foreground) when none answers on 127.0.0.1, and stops the one it
# started, by its pid, when the script ends.  The VXI-11 server registers
# with it; without one, duofw serves no VXI-11.  (The tests start one of
# their own, in a network namespace of their own.)
portmapper_pid=""
stop_portmapper() {
  if [ -n "$portmapper_pid" ]; then
    kill "$portmapper_pid" 2>/dev/null || true
    wait "$portmapper_pid" 2>/dev/null || true
    portmapper_pid=""
  fi
}
start_portmapper() {
  rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "no port mapper answers on 127.0.0.1 and starting rpcbind needs root: VXI-11 is not registered"
    return 0
  fi
  rpcbind -f &
  portmapper_pid=$!
  trap stop_portmapper EXIT
  for _ in $(seq 50); do
    rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "rpcbind started (pid $portmapper_pid) but does not answer on 127.0.0.1"
}
