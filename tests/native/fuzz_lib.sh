# Sourced by the fuzz scripts. Each target runs in the background for $seconds with a log of its
# own, so the targets of a script run side by side; fuzz_wait waits for them all, prints one line
# each (the whole log for a failed one) and copies a failed target's crash, leak or slow input to
# $build/fuzz-failures, since $work goes when the script ends.
# The script sets build, seconds and work first.
fuzz_names=()
fuzz_pids=()

# fuzz_start NAME BINARY [SEED_FOLDER...]: new inputs go to $work/NAME only, so seeds stay untouched.
fuzz_start() {
    local name=$1 binary=$2
    shift 2
    mkdir -p "$work/$name"
    "$binary" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$name-" "$work/$name" "$@" >"$work/$name.log" 2>&1 &
    fuzz_names+=("$name")
    fuzz_pids+=("$!")
}

fuzz_wait() {
    local i name failed=0 keep="$build/fuzz-failures"
    for i in "${!fuzz_pids[@]}"; do
        name=${fuzz_names[$i]}
        if wait "${fuzz_pids[$i]}"; then
            echo "fuzz $name: $(grep -E '^Done [0-9]+ runs' "$work/$name.log" | tail -n 1)"
            continue
        fi
        failed=1
        cat "$work/$name.log"
        if compgen -G "$work/$name-*" >/dev/null; then
            mkdir -p "$keep"
            cp "$work/$name-"* "$keep/"
            echo "fuzz $name FAILED; the input is kept in $keep"
        else
            echo "fuzz $name FAILED"
        fi
    done
    return $failed
}
