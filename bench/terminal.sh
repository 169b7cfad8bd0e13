#!/bin/sh
# What orvanpc's terminal front-end costs: the bytes it sends to the terminal for a change of one
# row, for a full screen of new text and for a full screen of colours, and the CPU it uses while
# nothing changes. tmux gives it a terminal; pipe-pane counts every byte sent.
#
#   sh bench/terminal.sh [BUILD]      (BUILD defaults to build)
set -eu
build=$(cd "${1:-build}" && pwd)
orvanpc="$build/bin/orvanpc"
work=$(mktemp -d /tmp/orvan-bench-terminal-XXXXXX)
t() { tmux -u -S "$work/tmux.socket" -f "$work/tmux.conf" "$@"; }
cleanup() { t kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# A machine at the DOS prompt, with a diskette in A: whose first line fills a row, and a file of
# 25 lines that fills the screen.
"$orvanpc" new "$work/m" >/dev/null
"$orvanpc" stubs -m "$work/m" 'C:\KIT' KEYECHO
mkdir -p "$work/m/diskettes/row"
line=$(printf 'The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS!' | cut -c1-79)
printf '%s\r\n' "$line" >"$work/m/diskettes/row/DISK.TXT"
sed -i 's|^# disk = .*|disk = "diskettes/row"|' "$work/m/machine.toml"
# 25 lines of 79 letters that share nothing a terminal could reuse, and a last one to wait for
head -c 4000 /dev/urandom | base64 -w 79 | head -25 | sed 's/$/\r/' >"$work/m/drives/C/FULL.TXT"
printf 'THE END\r\n' >>"$work/m/drives/C/FULL.TXT"
# 5000 lines that scroll past faster than anyone reads: the front-end shows at most 60 frames a
# second of them, so it sends far less than the text itself.
head -c 300000 /dev/urandom | base64 -w 79 | head -5000 | sed 's/$/\r/' >"$work/m/drives/C/LONG.TXT"
printf 'LONG END\r\n' >>"$work/m/drives/C/LONG.TXT"

printf 'set -g default-terminal tmux-256color\nset -g status off\n' >"$work/tmux.conf"
printf '#!/bin/sh\nwhile [ ! -e %s/go ]; do sleep 0.01; done\nexec %s run -m %s/m\n' "$work" "$orvanpc" "$work" >"$work/pane.sh"
: >"$work/out.log"
t new-session -d -s b -x 80 -y 26 -e LANG=C.UTF-8 "sh $work/pane.sh"
t pipe-pane -O -t b "cat >> $work/out.log"
touch "$work/go"

wait_text() {
    n=0
    until t capture-pane -p -t b | grep -qF -- "$1"; do
        n=$((n + 1))
        [ $n -lt 500 ] || { echo "timed out waiting for: $1" >&2; exit 1; }
        sleep 0.02
    done
}
# Waits until the DOS prompt is the last line of the screen.
wait_prompt() {
    n=0
    until [ "$(t capture-pane -p -t b | head -25 | grep -v '^ *$' | tail -1)" = 'C:\>' ]; do
        n=$((n + 1))
        [ $n -lt 500 ] || { echo "timed out waiting for the prompt" >&2; exit 1; }
        sleep 0.02
    done
}
# The log's size once it has stopped growing (the pipe lags the pane a little).
settled() {
    last=-1
    size=$(stat -c %s "$work/out.log")
    while [ "$size" != "$last" ]; do
        last=$size
        sleep 0.15
        size=$(stat -c %s "$work/out.log")
    done
    echo "$size"
}
# Sends keys, waits for text, prints the bytes that went to the terminal meanwhile.
measure() {
    what=$1 text=$2
    shift 2
    before=$(settled)
    t send-keys -t b "$@"
    wait_text "$text"
    after=$(settled)
    printf '%-58s %6d bytes\n' "$what" $((after - before))
}

wait_prompt
t send-keys -t b -l 'C:\KIT\KEYECHO row'
wait_text 'KEYECHO row'
measure "KEYECHO starts (its line, a scroll of nothing)" "KEYECHO row" Enter
measure "one row: F1 prints a line of 79 characters" "$line" F1
measure "one character echoed" "x" x
t send-keys -t b Escape
wait_prompt
t send-keys -t b -l 'TYPE C:\FULL.TXT'
wait_text 'FULL.TXT'
measure "a full screen of new text (25 rows, one colour)" "THE END" Enter
wait_prompt
t send-keys -t b -l 'TYPE C:\LONG.TXT'
wait_text 'LONG.TXT'
start=$(date +%s%N)
measure "5000 lines scrolling past (the text is $(stat -c %s "$work/m/drives/C/LONG.TXT") bytes)" "LONG END" Enter
echo "    ... in $(( ($(date +%s%N) - start) / 1000000 )) ms, the last 150 of them waiting for the log to settle"
wait_prompt
t send-keys -t b -l 'C:\KIT\KEYECHO /PAINT x'
wait_text 'KEYECHO /PAINT x'
measure "a full screen of colours (the 256 attributes, 18 rows)" "╔═╗" Enter
# The worst case no program draws: every cell its own random character and attribute, written
# into video memory (at B800:0000 in the machine's memory file) behind the PC's back and sent
# with the next change, a key echoed. At least a colour change and a character a cell.
head -c 4000 /dev/urandom | dd of="$work/m/state/memory" bs=16 seek=$((0xB800)) conv=notrunc status=none
measure "every cell a random character and attribute (a worst case)" "x" x

# Idle: nothing changes for a second; the front-end must not run.
pid=$(t display -p -t b '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$pid/status"; }
settled >/dev/null
c0=$(ticks) s0=$(switches)
sleep 1
c1=$(ticks) s1=$(switches)
printf '%-58s %6d ticks of %d a second, %d wake-ups\n' "idle second: CPU of orvanpc" $((c1 - c0)) "$(getconf CLK_TCK)" $((s1 - s0))
t send-keys -t b C-F10
