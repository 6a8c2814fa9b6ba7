# Sourced by the benchmarks that run the program qm4420 beside the controller
# simulator, inside the namespaces of private_namespaces.sh (scratch folder $s).
#
#   start_simulator <simulator program> <clusters>
#
# starts the simulator with that many cluster controllers, reading commands
# from a pipe that descriptor 3 holds open and answering into "$s"/sim-out,
# and sets $port to its line.
start_simulator() {
    mkfifo "$s"/sim-in
    "$1" --clusters "$2" <"$s"/sim-in >"$s"/sim-out 2>&1 &
    exec 3>"$s"/sim-in
    until grep -q '^port ' "$s"/sim-out; do sleep 0.01; done
    port=$(sed -n 's/^port //p' "$s"/sim-out)
}

sim() { # command -> its answer lines, up to "ok"
    local seen
    seen=$(wc -l <"$s"/sim-out)
    echo "$1" >&3
    until tail -n +$((seen + 1)) "$s"/sim-out | grep -q '^ok$'; do sleep 0.02; done
    tail -n +$((seen + 1)) "$s"/sim-out | grep -v '^ok$' || true
}

# The frames the simulator receives over the given seconds from now, captured
# once, so that every count taken from them covers the same frames.
frames_over() {
    sim clear >/dev/null
    sleep "$1"
    sim frames
}

# Frames ("frame <baud> <hex>" lines) on standard input -> how many of them
# went at the speed to the address with the command (two hexadecimal digits
# each; "..": any address).
count_frames() { # baud address command
    grep -c "^frame $1 02$2$3" || true
}

# Seconds and a count -> the mean interval in milliseconds.
mean_ms() {
    awk -v w="$1" -v n="$2" 'BEGIN {if (n > 0) printf "%.1f", 1000 * w / n; else printf "-"}'
}
