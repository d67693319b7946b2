#!/usr/bin/env python3
"""One window run of quadshow.exe under Wine on an X display of its own: the first pause shows
schutz.los pixel for pixel (as lostool.exe renders it), and Escape typed into the window ends
the show with the credit line and status 0.

Usage: window_test.py BUILD_DIR PICTURES_DIR WINE PREFIX

The run has a Wine prefix of its own (PREFIX, made at the first run): Wine's desktop process
keeps the display it was started on, so the prefix's server is ended with the run's display.
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

W, H = 320, 200
# Wine opens no window on a screen as small as the picture.
SCREEN_W, SCREEN_H = 640, 480


def windows_path(path):
    """The path as a Windows program under Wine names it (Wine's drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def rendered_first_picture(build, pictures, wine, work, env):
    out = os.path.join(work, "schutz.png")
    subprocess.run(wine + [os.path.join(build, "lostool.exe"), "render",
                           windows_path(os.path.join(pictures, "schutz.los")), "-o", windows_path(out)],
                   check=True, stdout=subprocess.DEVNULL, env=env)
    return Image.open(out).convert("RGB").crop((0, 0, W, H)).tobytes()


def shows(display, path, picture):
    """Whether the screen holds the picture (320 x 200 RGB) anywhere, pixel for pixel."""
    subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "rgb:" + path],
                   stderr=subprocess.DEVNULL)
    with open(path, "rb") as f:
        screen = f.read()
    row = W * 3
    at = screen.find(picture[:row])
    while at >= 0:
        if all(screen[at + y * SCREEN_W * 3:at + y * SCREEN_W * 3 + row] == picture[y * row:(y + 1) * row]
               for y in range(H)):
            return True
        at = screen.find(picture[:row], at + 1)
    return False


def main():
    build, pictures, wine_program, prefix = sys.argv[1:5]
    wine = [wine_program]
    work = tempfile.mkdtemp(prefix="quadshow-window-")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = ":" + os.read(read_end, 16).decode().strip()
    os.close(read_end)
    # Without Wine's ALSA driver, whose messages about the missing sound card would fill
    # standard error: the window plays without sound as it does where there is no device.
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv=")
    show = None
    try:
        first = rendered_first_picture(build, pictures, wine, work, env)
        with open(os.path.join(work, "out"), "wb") as out, open(os.path.join(work, "err"), "wb") as err:
            show = subprocess.Popen(wine + [os.path.join(build, "quadshow.exe"), "--frontend", "window",
                                            "--dir", windows_path(pictures), "--time", "12:00:00.00", "--seed", "7", "--scale", "1",
                                            "--no-aspect", "--mute", "--until", "120"],
                                    env=env, stdout=out, stderr=err)
            seen = False
            deadline = time.monotonic() + 30
            while not seen and time.monotonic() < deadline and show.poll() is None:
                seen = shows(display, os.path.join(work, "shot.rgb"), first)
            if not seen:
                with open(os.path.join(work, "err"), "rb") as f:
                    print(f"the window never showed schutz.los as lostool renders it (status {show.poll()}, "
                          f"standard error {f.read()!r})")
                return 1
            time.sleep(3)
            window = subprocess.run(["xdotool", "search", "--name", "quadshow"], env=env, capture_output=True,
                                    text=True).stdout.split()
            if not window:
                print("no window named quadshow")
                return 1
            subprocess.run(["xdotool", "key", "--window", window[0], "Escape"], env=env, stderr=subprocess.DEVNULL)
            status = show.wait(timeout=60)
        with open(os.path.join(work, "out"), "rb") as f:
            printed = f.read()
        if status != 0 or b"Grebenfloh 1996 - danke schoen!" not in printed:
            with open(os.path.join(work, "err"), "rb") as f:
                print(f"status {status}, standard output {printed!r}, standard error {f.read()!r}")
            return 1
        return 0
    finally:
        if show is not None and show.poll() is None:
            show.kill()
        subprocess.run([os.path.join(os.path.dirname(wine_program), "wineserver"), "-k"], env=env)
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
