#!/usr/bin/env bash
# The terminal front end's images during the attract loop: the bytes a second it writes and
# its host CPU time (user and system, all threads, as a share of one core), in a
# pseudo-terminal of 160 x 50 cells of 7 x 15 pixels whose other side answers as a kitty
# terminal, as a sixel terminal, and as one without images (symbols, truecolor), reading
# everything as fast as it comes, as a pipe to a terminal on another machine would; the
# images in the plain and in the crt look (the look's picture at 1000 x 750, too small for
# its gaps and grille).
#
#   bench/terminal_images.sh [BUILD_DIR] [SECONDS]
#
# BENCH_CELL=WxH takes cells of another size (10x20: the look's picture at 1330 x 1000, with
# its gaps and grille).
#
# The show runs on the fast machine, so the attract loop begins 1.7 s after the start; the
# measurement starts at 3 s and lasts SECONDS (default 6). Goal for kitty: 3 MB a second.
set -euo pipefail
build=${1:-build}
seconds=${2:-6}
quadshow=$(cd "$build" && pwd)/quadshow
pictures=$(cd "$(dirname "$0")/../pictures" && pwd)
cell=${BENCH_CELL:-7x15}
exec python3 - "$quadshow" "$pictures" "$seconds" "${cell%x*}" "${cell#*x}" <<'EOF'
import fcntl, os, select, struct, subprocess, sys, termios, time

quadshow, pictures, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
cell_w, cell_h = int(sys.argv[4]), int(sys.argv[5])
size = f"\x1b[6;{cell_h};{cell_w}t".encode()
ticks = os.sysconf("SC_CLK_TCK")
answers = {
    "kitty": size + b"\x1b_Gi=31;OK\x1b\\\x1b[?62;c",
    "sixel": size + b"\x1b[?63;1;2;4;6;9;15;16;22;28c",
    "symbols": size + b"\x1b[?62;22c",
}

def cpu(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])

print("| drawing | look | bytes/s | CPU (1 core) |")
print("|---|---|---|---|")
runs = [(kind, look) for kind in answers for look in (("plain", "crt") if kind != "symbols" else ("plain",))]
for kind, look in runs:
    answer = answers[kind]
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 160, 160 * cell_w, 50 * cell_h))
    env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor", LC_ALL="C.UTF-8",
               SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "STY"):
        env.pop(name, None)
    start = time.monotonic()
    child = subprocess.Popen(
        [quadshow, "--frontend", "terminal", "--dir", pictures, "--machine", "fast",
         "--time", "12:00:00.00", "--seed", "1", "--open", "2", "--look", look, "--until", str(seconds + 5)],
        stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True,
        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    seen, asked = b"", False
    counted, c0, c1 = 0, None, None
    while True:
        now = time.monotonic() - start
        if c0 is None and now >= 3:
            c0 = cpu(child.pid)
        if c1 is None and now >= 3 + seconds:
            c1 = cpu(child.pid)
        ready, _, _ = select.select([master], [], [], 0.05)
        if not ready:
            if child.poll() is not None:
                break
            continue
        try:
            data = os.read(master, 1 << 16)
        except OSError:
            break
        if not data:
            break
        if not asked:
            seen += data
            if b"\x1b[c" in seen:
                os.write(master, answer)
                asked = True
        if c0 is not None and c1 is None:
            counted += len(data)
    child.wait()
    os.close(master)
    if c0 is None or c1 is None:
        sys.exit(f"terminal_images: the run of {kind} ended early")
    print(f"| {kind} | {look} | {counted / seconds:,.0f} | {100 * (c1 - c0) / ticks / seconds:.1f} % |")
EOF
